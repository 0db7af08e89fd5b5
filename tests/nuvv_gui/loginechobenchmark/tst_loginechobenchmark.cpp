// How soon the login window shows a key typed into it, from the moment it is mapped on, while
// the rest of the start (the hidden main window among it) goes on. Keys are typed one after
// the other for the first two seconds, each as soon as the one before shows: "5", Backspace,
// "5", ... so that the name field swaps between empty and one digit; then a dozen more, each
// after a pause. The X server is watched from here: the map event, the keys sent to the
// window, its pictures taken until the whole window shows the key. The development service
// answers the client's checks, as a reachable one does; until its answer the login page shows
// its spinner instead of the form. A key typed then counts once the form shows it, from its
// press, also when it reaches the program just after the form showed; one that never turns
// up is lost. Such keys are counted apart too, with the time the form took to show.
#include "testmain.h"

#include "support/devservice/devserviceprocess.h"
#include "support/gui/clientprofile.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const QByteArray loginTitle = QByteArrayLiteral("Welcome to ZubbAppBeta");
constexpr int starts = 5;
constexpr qint64 typingMs = 2000;
// Then keys one by one after pauses as long as the program waits for, or a little longer.
constexpr int pausedKeys = 12;
constexpr int pauseMs = 300;
// Time enough to settle: the checks of the first seconds done, the main window made.
constexpr int settleMs = 4000;
constexpr qint64 echoLimitMs = 3000;
constexpr uint32_t keySymFive = 0x35;
constexpr uint32_t keySymBackspace = 0xff08;

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A window's pixels, as the X server holds them.
using Picture = std::vector<uint32_t>;

bool differs(uint32_t x, uint32_t y)
{
    return qAbs(int(x & 0xff) - int(y & 0xff)) > 16 || qAbs(int((x >> 8) & 0xff) - int((y >> 8) & 0xff)) > 16
        || qAbs(int((x >> 16) & 0xff) - int((y >> 16) & 0xff)) > 16;
}

// The pixels within `area` that differ noticeably between two pictures `width` wide.
int difference(const Picture& a, const Picture& b, int width, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            if (differs(a[at], b[at]))
                ++count;
        }
    }
    return count;
}

// Where two pictures `size` large differ: the bounds of their differing pixels.
QRect differingArea(const Picture& a, const Picture& b, const QSize& size)
{
    QRect area;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const size_t at = size_t(y) * size_t(size.width()) + size_t(x);
            if (differs(a[at], b[at]))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

class Display
{
public:
    Display()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        std::free(xcb_request_check(
            m_connection, xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask)));
        m_netWmName = atom("_NET_WM_NAME");
        m_five = keyCode(keySymFive);
        m_backspace = keyCode(keySymBackspace);
    }
    ~Display() { xcb_disconnect(m_connection); }

    bool isOpen() const { return !xcb_connection_has_error(m_connection) && m_five && m_backspace; }

    // The login window once it is mapped; 0 when none came in time.
    xcb_window_t waitForLoginWindow(int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        pollfd watched{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (waited.elapsed() < timeoutMs) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                Reply<xcb_generic_event_t> owned(event);
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                    continue;
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (!map->override_redirect && title(map->window) == loginTitle)
                    return map->window;
            }
            poll(&watched, 1, 20);
        }
        return 0;
    }

    // Presses and releases the key as the window's own input.
    void type(xcb_window_t window, bool backspace)
    {
        for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t key{};
            key.response_type = type;
            key.detail = backspace ? m_backspace : m_five;
            key.time = XCB_CURRENT_TIME;
            key.root = m_root;
            key.event = window;
            key.same_screen = 1;
            key.event_x = 1;
            key.event_y = 1;
            xcb_send_event(m_connection, 0, window,
                           type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char*>(&key));
        }
        xcb_flush(m_connection);
    }

    // The window's pixels at `size`; empty when it has another size now, or is gone.
    Picture picture(xcb_window_t window, const QSize& size)
    {
        Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              uint16_t(size.width()), uint16_t(size.height()), ~0u),
                                nullptr));
        if (!image || image->depth < 24 || xcb_get_image_data_length(image.get()) < size.width() * size.height() * 4)
            return {};
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
        return Picture(data, data + size.width() * size.height());
    }

    QSize size(xcb_window_t window)
    {
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        return geometry ? QSize(geometry->width, geometry->height) : QSize();
    }

private:
    xcb_atom_t atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QByteArray title(xcb_window_t window)
    {
        for (const xcb_atom_t property : {m_netWmName, xcb_atom_t(XCB_ATOM_WM_NAME)}) {
            Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                nullptr));
            if (reply && xcb_get_property_value_length(reply.get()) > 0)
                return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                  xcb_get_property_value_length(reply.get()));
        }
        return {};
    }

    // The key code that gives `keySym` unshifted.
    uint8_t keyCode(uint32_t keySym)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr));
        if (!mapping)
            return 0;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        for (int code = 0; code < count; ++code) {
            if (symbols[code * mapping->keysyms_per_keycode] == keySym)
                return uint8_t(setup->min_keycode + code);
        }
        return 0;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    uint8_t m_five = 0;
    uint8_t m_backspace = 0;
};

// A client started with a home of its own, of `service`.
class Client
{
public:
    Client(const DevServiceProcess& service, const QString& root)
    {
        QProcessEnvironment environment =
            service.clientEnvironment(NuvvTest::clientProfile(QProcessEnvironment::systemEnvironment(), root));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
    }
    ~Client()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool start()
    {
        m_process.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), {});
        return m_process.waitForStarted();
    }

private:
    QProcess m_process;
};

struct Echo
{
    qint64 typedAtMs = 0; // after the map
    qint64 latencyMs = -1; // -1: never shown
    // Typed while the page showed no form.
    bool beforeForm = false;
    // Never shown, though the form showed: the latency is the time until the form showed.
    bool lost = false;
    // Typed before the form: when the form showed, with the key or without it, after the press.
    qint64 formShownMs = -1;
};

} // namespace

class TestLoginEchoBenchmark : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_serviceData;
    DevServiceProcess m_service;
    Display m_display;
    QSize m_size;
    Picture m_empty;
    Picture m_typed;

    QRect m_field; // where the two differ: the name field

    // Whether `now` is `state`'s picture, within a quarter of the way between the two states
    // (a blinking cursor is no change). The whole window counts: the page's spinner, with no
    // field at all, is no state of the field.
    bool shows(const Picture& now, const Picture& state) const
    {
        const QRect window(QPoint(), m_size);
        return !now.empty()
            && difference(now, state, m_size.width(), window) <= difference(m_empty, m_typed, m_size.width(), window) / 4;
    }

    // Types the next key of the swap between the two states and waits for it to show. A key
    // typed before the form showed is lost when the form shows the state as it was.
    Echo typeKey(xcb_window_t window, bool* backspace, const QElapsedTimer& sinceMap)
    {
        Echo echo;
        echo.typedAtMs = sinceMap.elapsed();
        const Picture before = m_display.picture(window, m_size);
        echo.beforeForm = !shows(before, m_empty) && !shows(before, m_typed);
        QElapsedTimer typed;
        typed.start();
        m_display.type(window, *backspace);
        const Picture& target = *backspace ? m_empty : m_typed;
        const Picture& other = *backspace ? m_typed : m_empty;
        // The key may reach the program only after the form showed without it: it is late then,
        // and lost only when it never turns up.
        qint64 formWithoutItMs = -1;
        while (typed.elapsed() < echoLimitMs) {
            const Picture now = m_display.picture(window, m_size);
            if (shows(now, target)) {
                echo.latencyMs = typed.elapsed();
                if (formWithoutItMs < 0)
                    echo.formShownMs = echo.latencyMs;
                *backspace = !*backspace;
                break;
            }
            if (echo.beforeForm && formWithoutItMs < 0 && shows(now, other))
                echo.formShownMs = formWithoutItMs = typed.elapsed();
        }
        if (echo.latencyMs < 0 && formWithoutItMs >= 0) {
            echo.latencyMs = formWithoutItMs;
            echo.lost = true;
        }
        return echo;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_display.isOpen(), "no X display with the keys 5 and Backspace");
        QVERIFY(m_service.startOn(m_serviceData.path()));
        // The two pictures the field swaps between, taken from a client that has settled.
        QTemporaryDir root;
        Client client(m_service, root.path());
        QVERIFY(client.start());
        const xcb_window_t window = m_display.waitForLoginWindow(60000);
        QVERIFY2(window, "the login window never showed");
        QTest::qWait(settleMs);
        m_size = m_display.size(window);
        m_empty = m_display.picture(window, m_size);
        QVERIFY(!m_empty.empty());
        QElapsedTimer typed;
        typed.start();
        m_display.type(window, false);
        while (typed.elapsed() < echoLimitMs) {
            m_typed = m_display.picture(window, m_size);
            if (!m_typed.empty() && difference(m_empty, m_typed, m_size.width(), QRect(QPoint(), m_size)) > 100)
                break;
        }
        // The cursor's blink is no change of the field.
        QTest::qWait(600);
        m_typed = m_display.picture(window, m_size);
        m_field = differingArea(m_empty, m_typed, m_size).adjusted(-4, -4, 4, 4) & QRect(QPoint(), m_size);
        const int change = m_field.isEmpty() ? 0 : difference(m_empty, m_typed, m_size.width(), m_field);
        qInfo("login window %dx%d; a typed digit changes %d pixels in %d,%d %dx%d", m_size.width(), m_size.height(),
              change, m_field.x(), m_field.y(), m_field.width(), m_field.height());
        QVERIFY2(change > 100, "the login window showed no typed key");
    }

    void echoFromTheMapOn()
    {
        qint64 worst = 0;
        qint64 worstForm = 0;
        qint64 worstAfterPause = 0;
        int lostKeys = 0;
        for (int start = 1; start <= starts; ++start) {
            QTemporaryDir root;
            Client client(m_service, root.path());
            QVERIFY(client.start());
            const xcb_window_t window = m_display.waitForLoginWindow(60000);
            QVERIFY2(window, "the login window never showed");
            QElapsedTimer sinceMap;
            sinceMap.start();
            std::vector<Echo> echoes;
            bool backspace = false;
            while (sinceMap.elapsed() < typingMs) {
                echoes.push_back(typeKey(window, &backspace, sinceMap));
                QVERIFY2(echoes.back().latencyMs >= 0, "a key typed into the login window never showed");
            }
            // Then keys after pauses, in which the rest of the start may go on: each meets
            // what began in the pause at another moment of it.
            qint64 slowestAfterPause = -1;
            QString afterPauses;
            for (int key = 0; key < pausedKeys; ++key) {
                QTest::qWait(pauseMs + key * 5 % 35);
                const Echo echo = typeKey(window, &backspace, sinceMap);
                QVERIFY2(echo.latencyMs >= 0, "a key typed into the login window never showed");
                slowestAfterPause = qMax(slowestAfterPause, echo.latencyMs);
                afterPauses += QStringLiteral(" %1@%2").arg(echo.latencyMs).arg(echo.typedAtMs);
            }
            qint64 slowest = -1;
            qint64 slowestAt = 0;
            qint64 formAfterMs = 0;
            int beforeForm = 0;
            int lost = 0;
            QString line;
            for (const Echo& echo : echoes) {
                if (echo.beforeForm) {
                    ++beforeForm;
                    formAfterMs = qMax(formAfterMs, echo.typedAtMs + echo.formShownMs);
                }
                if (echo.lost) {
                    ++lost;
                    line += QStringLiteral(" [lost %1@%2]").arg(echo.latencyMs).arg(echo.typedAtMs);
                    continue;
                }
                // A key typed before the form existed shows with the form: that wait is the form's
                // figure, not the echo's.
                if (!echo.beforeForm && echo.latencyMs > slowest) {
                    slowest = echo.latencyMs;
                    slowestAt = echo.typedAtMs;
                }
                line += (echo.beforeForm ? QStringLiteral(" [%1@%2]") : QStringLiteral(" %1@%2"))
                            .arg(echo.latencyMs)
                            .arg(echo.typedAtMs);
            }
            qInfo("start %d: the form showed %lld ms after the map; %d keys typed before it, %d of them lost; %d keys "
                  "shown, slowest typed into the form %lld ms typed %lld ms after the map; latency@typed (ms), [before the "
                  "form]:%s",
                  start, formAfterMs, beforeForm, lost, int(echoes.size()) - lost, slowest, slowestAt,
                  qPrintable(line));
            qInfo("start %d: %d keys after pauses, slowest %lld ms; latency@typed (ms):%s", start, pausedKeys,
                  slowestAfterPause, qPrintable(afterPauses));
            worst = qMax(worst, slowest);
            worstForm = qMax(worstForm, formAfterMs);
            lostKeys += lost;
            worstAfterPause = qMax(worstAfterPause, slowestAfterPause);
        }
        qInfo("login window echo, %d starts: slowest key shown %lld ms typing on, %lld ms after a pause "
              "(goal <= 50 ms); %d keys lost; the form showed at the latest %lld ms after the map",
              starts, worst, worstAfterPause, lostKeys, worstForm);
    }

    void cleanupTestCase() { m_service.stop(); }
};

NUVV_TEST_GUILESS_MAIN(TestLoginEchoBenchmark)
#include "tst_loginechobenchmark.moc"

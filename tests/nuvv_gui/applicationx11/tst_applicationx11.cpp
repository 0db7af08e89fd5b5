#include "testmain.h"

#include "signedinapplication.h"

#include "login/loginwizard.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/zubbcast/adwebview.h"
#include "settings/windowgeometry.h"
#include "settings/settings.h"
#include "shell/application.h"
#include "shell/systemtrayicon.h"

#include <QElapsedTimer>
#include <QMetaEnum>
#include <QOpenGLContext>
#include <QProcess>
#include <QScrollArea>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

QString describe(const QRect& window, const QRect& screen)
{
    return QStringLiteral("window %1,%2 %3x%4 on %5,%6 %7x%8")
        .arg(window.x())
        .arg(window.y())
        .arg(window.width())
        .arg(window.height())
        .arg(screen.x())
        .arg(screen.y())
        .arg(screen.width())
        .arg(screen.height());
}

// A tray host as a desktop has one: the owner of the screen's tray selection, announced to
// the root window. It ends with its connection, as a host that is killed does.
class FakeTrayHost
{
public:
    FakeTrayHost()
        : m_connection(xcb_connect(nullptr, &m_screen))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; screens.rem && i < m_screen; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return;
        const xcb_window_t root = screens.data->root;
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(m_screen));
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_connection, window, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t announcement{};
        announcement.response_type = XCB_CLIENT_MESSAGE;
        announcement.format = 32;
        announcement.window = root;
        announcement.type = atom("MANAGER");
        announcement.data.data32[0] = XCB_CURRENT_TIME;
        announcement.data.data32[1] = selection;
        announcement.data.data32[2] = window;
        xcb_send_event(m_connection, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&announcement));
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr);
        m_owning = owner && owner->owner == window;
        std::free(owner);
    }

    ~FakeTrayHost() { xcb_disconnect(m_connection); }

    bool isOwning() const { return m_owning; }

private:
    xcb_atom_t atom(const QByteArray& name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    int m_screen = 0;
    xcb_connection_t* m_connection;
    bool m_owning = false;
};

} // namespace

// The main window on a real X server, registered once per screen size: wherever it was
// before and whatever its pages need, it opens and stays wholly on the screen.
class TestApplicationX11 : public QObject
{
    Q_OBJECT

    MainWindow* mainWindow() const { return NuvvTest::application().mainWindow(); }
    QRect available() const { return mainWindow()->screen()->availableGeometry(); }
    bool whollyOnScreen() const { return available().contains(mainWindow()->frameGeometry()); }

    // Checks the window at every turn of the event loop until its frame has stood still for a
    // second (its pages' layouts and the X server's answers come late on a busy machine), at
    // most for 30 s: a window off the screen at any moment fails, not only where it ends.
    // Returns where it was when it failed, or when it never stood still; empty when it passed.
    QString offScreenBeforeItSettles() const
    {
        QElapsedTimer since;
        since.start();
        QElapsedTimer still;
        still.start();
        QRect last = mainWindow()->frameGeometry();
        while (still.elapsed() < 1000) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QTest::qWait(20);
            const QRect now = mainWindow()->frameGeometry();
            if (!available().contains(now))
                return QStringLiteral("off the screen after %1 ms: %2").arg(since.elapsed()).arg(describe(now, available()));
            if (now != last) {
                last = now;
                still.restart();
            }
            if (since.elapsed() > 30000)
                return QStringLiteral("never stood still: %1").arg(describe(now, available()));
        }
        return QString();
    }

private slots:
    void init()
    {
        QVERIFY(NuvvTest::forgetStoredLogin());
    }

    // OpenGL stays out of the process until the main window, which holds the ad's web view,
    // is shown: the login window is raster-only. First, before any main window was shown.
    void openGlComesWithTheMainWindow()
    {
        QVERIFY(!QOpenGLContext::globalShareContext());
        bool sharedAtLogin = true;
        const QWindow* login = nullptr;
        QSurface::SurfaceType loginSurface = QSurface::OpenGLSurface;
        std::unique_ptr<Factory> factory =
            NuvvTest::signedInApplication(QStringLiteral("gl@talk.zubbapp.example"), [&](Factory&) {
                sharedAtLogin = QOpenGLContext::globalShareContext() != nullptr;
                login = NuvvTest::application().loginWizard()->windowHandle();
                if (login)
                    loginSurface = login->surfaceType();
            });
        QVERIFY(factory);
        QVERIFY(!sharedAtLogin);
        QVERIFY(login);
        QCOMPARE(loginSurface, QSurface::RasterSurface);
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        QVERIFY(shared && shared->isValid());
    }

    // A new profile, and geometries stored on a larger screen or pushed off it.
    void opensWhollyOnTheScreen_data()
    {
        QTest::addColumn<WindowGeometry>("stored");
        const auto stored = [](int x, int y, double width, double height) {
            WindowGeometry geometry;
            geometry.x = x;
            geometry.y = y;
            geometry.width = width;
            geometry.height = height;
            return geometry;
        };
        QTest::newRow("new profile") << WindowGeometry();
        QTest::newRow("by the right edge of a larger screen") << stored(1279, 0, 0.6, 1.0);
        QTest::newRow("off the screen") << stored(2600, -400, 0.5, 0.5);
        QTest::newRow("smaller than its pages") << stored(10, 10, 0.01, 0.01);
    }

    void opensWhollyOnTheScreen()
    {
        QFETCH(WindowGeometry, stored);
        static int account = 0;
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(
            QStringLiteral("placed%1@talk.zubbapp.example").arg(++account),
            [&](Factory& f) { f.settings()->saveGeometry(Application::rosterWindowKey, stored); });
        QVERIFY(factory);
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        if (available().width() < mainWindow()->minimumWidth() || available().height() < mainWindow()->minimumHeight())
            QSKIP("The screen is smaller than the window can be");
        QTRY_VERIFY2(whollyOnScreen(), qPrintable(describe(mainWindow()->frameGeometry(), available())));
        // No later layout pass moves it out again.
        QTest::qWait(300);
        QVERIFY2(whollyOnScreen(), qPrintable(describe(mainWindow()->frameGeometry(), available())));
        // A new profile's window stands by the right edge: placed a pixel short of it, its
        // pages may still widen it by that pixel.
        if (QString::fromLatin1(QTest::currentDataTag()) == QStringLiteral("new profile"))
            QVERIFY2(mainWindow()->frameGeometry().right() >= available().right() - 1,
                     qPrintable(describe(mainWindow()->frameGeometry(), available())));
    }

    // A page that asks for more room than is left to the screen's edge moves the window back.
    void aWiderPageNeverPushesTheWindowOff()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("wider@talk.zubbapp.example"));
        QVERIFY(factory);
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QTRY_VERIFY(whollyOnScreen());
        const int wider = qMin(available().width(), mainWindow()->width() + 200);
        mainWindow()->setMinimumWidth(wider);
        QTRY_COMPARE(mainWindow()->width(), wider);
        QTRY_VERIFY2(whollyOnScreen(), qPrintable(describe(mainWindow()->frameGeometry(), available())));
        mainWindow()->setMinimumWidth(0);
    }

    // Every page, shown in turn and back again, leaves the window wholly on the screen; so
    // does a page that needs more room than the screen has, in either direction (the Call
    // page's dial pad at twice the scale): it gets less.
    void everyPageKeepsTheWindowOnTheScreen()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("pages@talk.zubbapp.example"));
        QVERIFY(factory);
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QTRY_VERIFY(whollyOnScreen());
        const auto showAndCheck = [this](MainWindow::Pages page) {
            mainWindow()->setCurrentPage(page);
            const QString offScreen = offScreenBeforeItSettles();
            QVERIFY2(offScreen.isEmpty(),
                     qPrintable(QStringLiteral("%1: %2").arg(
                         QString::fromLatin1(QMetaEnum::fromType<MainWindow::Pages>().valueToKey(page)), offScreen)));
        };
        for (const MainWindow::Pages page : {MainWindow::Call, MainWindow::Chat, MainWindow::EditProfile,
                                             MainWindow::FollowUp, MainWindow::Call, MainWindow::Home}) {
            showAndCheck(page);
            if (QTest::currentTestFailed())
                return;
        }
        auto* callPage = mainWindow()->findChild<QWidget*>(QStringLiteral("PaidCallPage"));
        QVERIFY(callPage);
        callPage->setMinimumSize(available().size() + QSize(200, 200));
        showAndCheck(MainWindow::Call);
        callPage->setMinimumSize(0, 0);
    }

    // A tray host that comes and goes while the client runs: the tray icon follows it, and a
    // window hidden to it when it goes, or closed once it has gone, is minimised, as on a
    // desktop that never had one, instead of hidden where nothing would bring it back.
    void closedWindowFollowsTheTrayHost()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("tray@talk.zubbapp.example"));
        QVERIFY(factory);
        factory->settings()->setMinimizeToTaskbarOnClose(false);
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QTRY_VERIFY(NuvvTest::application().trayIcon());
        QSystemTrayIcon* icon = NuvvTest::application().trayIcon()->trayIcon();
        QVERIFY(!icon->isVisible());

        auto host = std::make_unique<FakeTrayHost>();
        QVERIFY(host->isOwning());
        QTRY_VERIFY(icon->isVisible());
        QVERIFY(!mainWindow()->close());
        QVERIFY(!mainWindow()->isVisible());

        // The window hidden to the tray comes back minimised when the tray goes.
        host.reset();
        QTRY_VERIFY(!icon->isVisible());
        QTRY_VERIFY(mainWindow()->isVisible());
        QVERIFY(mainWindow()->isMinimized());
        mainWindow()->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QVERIFY(!mainWindow()->close());
        QVERIFY(mainWindow()->isVisible());
        QVERIFY(mainWindow()->isMinimized());

        // One that comes later brings the icon back.
        host = std::make_unique<FakeTrayHost>();
        QVERIFY(host->isOwning());
        QTRY_VERIFY(icon->isVisible());
        host.reset();
        QTRY_VERIFY(!icon->isVisible());
    }

    // Under a window manager that frames it, the window comes back to the very place it was
    // signed out at, however often. Runs last: the window manager frames what follows.
    void placeKeptAcrossSignOuts()
    {
        QProcess windowManager;
        startWindowManager(windowManager);
        if (QTest::currentTestFailed())
            return;

        const QString jid = QStringLiteral("framed@talk.zubbapp.example");
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(jid);
        QVERIFY(factory);
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        // A new profile's window opens by the screen's right edge, at its top, where the program
        // placed it, not where the window manager puts windows without a place.
        QTRY_VERIFY(mainWindow()->frameGeometry().size() != mainWindow()->size());
        QTest::qWait(300);
        QVERIFY2(mainWindow()->frameGeometry().right() >= available().right() - 1
                     && mainWindow()->frameGeometry().top() == available().top(),
                 qPrintable(describe(mainWindow()->frameGeometry(), available())));
        // Where the user left it, framed; narrowed first where it fills a small screen's width.
        const int narrower = qMax(mainWindow()->minimumWidth(), qMin(mainWindow()->width(), available().width() - 200));
        const int lower = qMax(mainWindow()->minimumHeight(), available().height() / 2);
        mainWindow()->resize(narrower, lower);
        const QPoint left(qMin(120, available().right() - mainWindow()->frameGeometry().width() - 20), 90);
        QVERIFY(left.x() > available().left());
        mainWindow()->move(left);
        QTRY_COMPARE(mainWindow()->frameGeometry().topLeft(), left);
        QTRY_COMPARE(mainWindow()->height(), lower);
        QVERIFY(mainWindow()->frameGeometry().size() != mainWindow()->size());
        QTest::qWait(300);
        const QRect first = mainWindow()->frameGeometry();
        const QString password = NuvvTest::prepareSignIn(jid);
        LoginWizard* wizard = NuvvTest::application().loginWizard();
        SessionManager* session = factory->sessionManager();
        for (int round = 1; round <= 5; ++round) {
            session->logout();
            QTRY_VERIFY_WITH_TIMEOUT(wizard->isVisible() && !mainWindow()->isVisible(), 10000);
            wizard->setUserName(jid);
            wizard->setPassword(password);
            emit wizard->loginRequested();
            QTRY_VERIFY_WITH_TIMEOUT(session->sessionState() == SessionManager::Connected && mainWindow()->isVisible(),
                                     10000);
            QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
            QTest::qWait(300);
            QVERIFY2(mainWindow()->frameGeometry() == first,
                     qPrintable(QStringLiteral("round %1: %2, first %3")
                                    .arg(round)
                                    .arg(describe(mainWindow()->frameGeometry(), available()))
                                    .arg(describe(first, available()))));
        }
        windowManager.terminate();
        QVERIFY(windowManager.waitForFinished());
    }

    // Framed by a window manager, a first start and a window stored by a session at another
    // display scale open wholly on the screen, title bar and bottom edge too, and wide enough
    // for the home page's cards.
    void fitsTheScreenFramed_data()
    {
        QTest::addColumn<WindowGeometry>("stored");
        QTest::newRow("first start") << WindowGeometry();
        WindowGeometry half;
        half.x = 960;
        half.y = 0;
        half.width = 0.5;
        half.height = 1.0;
        QTest::newRow("half the screen at another scale") << half;
        WindowGeometry narrow = half;
        narrow.width = 0.25;
        QTest::newRow("a quarter of the screen at another scale") << narrow;
    }

    void fitsTheScreenFramed()
    {
        QFETCH(WindowGeometry, stored);
        QProcess windowManager;
        startWindowManager(windowManager);
        if (QTest::currentTestFailed())
            return;
        static int account = 0;
        std::unique_ptr<Factory> factory =
            NuvvTest::signedInApplication(QStringLiteral("framed%1@talk.zubbapp.example").arg(++account),
                                          [&](Factory& f) { f.settings()->saveGeometry(Application::rosterWindowKey, stored); });
        QVERIFY(factory);
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QTRY_VERIFY(mainWindow()->frameGeometry().size() != mainWindow()->size());
        QTest::qWait(300);
        if (available().width() < mainWindow()->minimumWidth() || available().height() < mainWindow()->minimumHeight())
            QSKIP("The screen is smaller than the window can be");
        QVERIFY2(whollyOnScreen(), qPrintable(describe(mainWindow()->frameGeometry(), available())));
        QVERIFY(mainWindow()->width() >= mainWindow()->minimumSizeHint().width());
        auto* page = mainWindow()->findChild<QWidget*>(QStringLiteral("HomePage"));
        QVERIFY(page && page->isVisible());
        auto* home = page->findChild<QScrollArea*>();
        QVERIFY(home);
        const int card = 336 + 2 * 12;
        QVERIFY2(home->viewport()->width() >= card, qPrintable(QString::number(home->viewport()->width())));
        windowManager.terminate();
        QVERIFY(windowManager.waitForFinished());
    }

private:
    // Starts openbox and waits until it frames new windows.
    static void startWindowManager(QProcess& windowManager)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        QVERIFY2(!program.isEmpty(), "openbox is missing: scripts/install-deps.sh installs it");
        windowManager.start(program, {QStringLiteral("--sm-disable")});
        QVERIFY(windowManager.waitForStarted());
        // Once the window manager runs, it frames a new window: the frame is larger than the
        // client area.
        const auto framesNewWindows = [] {
            QWidget probe;
            probe.resize(200, 100);
            probe.show();
            return QTest::qWaitForWindowExposed(&probe) && QTest::qWaitFor([&] {
                       return probe.frameGeometry().size() != probe.size();
                   }, 500);
        };
        QTRY_VERIFY_WITH_TIMEOUT(framesNewWindows(), 10000);
    }
};

int main(int argc, char** argv)
{
    NuvvTest::TestEnvironment::prepare();
    // The main window's ad view starts the web engine, as the program does.
    AdWebView::prepareProcess();
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    Application app(argc, argv);
    TestApplicationX11 tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_applicationx11.moc"

/*
 * Checks that shaped windows turn translucent when an X11 compositing manager is running and are
 * opaque otherwise. CompositorStandIn plays the manager for as long as it lives, so a test picks
 * its case by making one before the window, or none. One table of window makers feeds both cases.
 * The table-driven tests keep their window in m_window, and cleanup() deletes it.
 */
#include "grabhelpers.h"
#include "testmain.h"

#include "widgets/applicationstyle.h"
#include "widgets/menu.h"
#include "widgets/popupwindow.h"
#include "widgets/roundedrectwidget.h"
#include "widgets/tooltip.h"
#include "widgets/widgetutils.h"
#include "widgets/windowtranslucency.h"

#include <QLabel>
#include <QPointer>

#include <X11/Xlib.h>

#include <functional>
#include <memory>

namespace {

// Plays a compositing manager: owns the screen's _NET_WM_CM_S<n> selection on a connection
// of its own, until it goes.
class CompositorStandIn
{
public:
    CompositorStandIn()
        : m_display(XOpenDisplay(nullptr))
    {
        // Without a display m_window stays 0 and isRunning() is false; the destructor then has
        // nothing to undo.
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        // A selection belongs to a window, so one is made for it; it is not mapped and stays off
        // the screen.
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, 1, 1, 0, 0, 0);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        XSetSelectionOwner(m_display, XInternAtom(m_display, name.constData(), False), m_window, CurrentTime);
        // Xlib buffers requests. The sync waits until the server has handled them, so Qt's own
        // connection sees the owner from here on.
        XSync(m_display, False);
    }
    ~CompositorStandIn()
    {
        if (!m_display)
            return;
        // The server clears a selection when its owner window is destroyed, which is how the
        // manager goes.
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }
    bool isRunning() const { return m_display && m_window; }

private:
    Display* m_display;
    Window m_window = 0;
};

const QColor popupColor(0x20, 0x60, 0xc0);
const QColor cardColor(0xc0, 0x40, 0x30);

using WindowMaker = std::function<QWidget*()>;

QWidget* popupWindow()
{
    auto* popup = new PopupWindow;
    popup->setArrowPosition(PopupWindow::ArrowTop);
    popup->setCentralWidget(new QLabel(QStringLiteral("Seen by Anna")));
    WidgetUtils::setBackgroundColor(popup, popupColor);
    popup->resize(200, 80);
    popup->move(100, 100);
    return popup;
}

QWidget* roundedWindow()
{
    // The ToolTip flag makes this a window of its own, unlike the card in
    // childrenStayTranslucent().
    auto* window = new RoundedRectWidget(WidgetUtils::AllCorners, nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    WidgetUtils::setBackgroundColor(window, cardColor);
    window->setRadius(12);
    window->setGeometry(100, 100, 200, 80);
    return window;
}

QWidget* menu()
{
    auto* menu = new Menu;
    menu->addAction(QStringLiteral("Copy"));
    menu->addAction(QStringLiteral("Remove"));
    menu->move(100, 100);
    return menu;
}

QWidget* balloon()
{
    ToolTip::showText(QStringLiteral("Type a name"), QPoint(200, 200), 0);
    return ToolTip::instance();
}

} // namespace

Q_DECLARE_METATYPE(WindowMaker)

class TestWindowTranslucency : public QObject
{
    Q_OBJECT

private:
    // A QPointer turns null when its widget is deleted elsewhere, and deleting null does nothing,
    // so cleanup() also suits a test that made no window.
    QPointer<QWidget> m_window;

    // Not a slot, so Qt Test does not run it as a test; the two _data slots call it. The role is
    // the palette entry whose colour the corners have to show.
    void windows_data()
    {
        QTest::addColumn<WindowMaker>("make");
        QTest::addColumn<QPalette::ColorRole>("role");
        QTest::newRow("balloon pop-up") << WindowMaker(popupWindow) << QPalette::Window;
        QTest::newRow("rounded window") << WindowMaker(roundedWindow) << QPalette::Window;
        QTest::newRow("menu") << WindowMaker(menu) << QPalette::Window;
        QTest::newRow("tool tip") << WindowMaker(balloon) << QPalette::ToolTipBase;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // The style paints the menus' panel.
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
    }

    void cleanup() { delete m_window.data(); }

    void onlyACompositingManagerMakesWindowsTranslucent()
    {
        // This holds where no real compositing manager runs on the test's display.
        QVERIFY(!WindowTranslucency::isAvailable());
        QWidget opaque;
        QVERIFY(!WindowTranslucency::apply(&opaque, QPalette::ToolTipBase));
        QVERIFY(!opaque.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(opaque.autoFillBackground());
        QCOMPARE(opaque.backgroundRole(), QPalette::ToolTipBase);
        {
            CompositorStandIn compositor;
            QVERIFY(compositor.isRunning());
            QVERIFY(WindowTranslucency::isAvailable());
            QWidget translucent;
            QVERIFY(WindowTranslucency::apply(&translucent));
            QVERIFY(translucent.testAttribute(Qt::WA_TranslucentBackground));
        }
        // The manager went: windows made from now on are opaque again.
        QVERIFY(!WindowTranslucency::isAvailable());
    }

    void windowsKeepTheirShapeWithACompositingManager_data() { windows_data(); }
    void windowsKeepTheirShapeWithACompositingManager()
    {
        QFETCH(WindowMaker, make);
        CompositorStandIn compositor;
        m_window = make();
        QVERIFY(m_window->testAttribute(Qt::WA_TranslucentBackground));
        // The cast succeeds for the rounded window's row. Its radius of 12 is kept here and reads
        // 0 in the test without a manager.
        if (auto* rounded = qobject_cast<RoundedRectWidget*>(m_window))
            QCOMPARE(rounded->radius(), 12.0);
    }

    // Without a compositing manager the parts a window leaves see-through would show black:
    // its corners show the colour its shape is painted in instead.
    void cornersShowTheWindowColourWithoutACompositingManager_data() { windows_data(); }
    void cornersShowTheWindowColourWithoutACompositingManager()
    {
        QFETCH(WindowMaker, make);
        QFETCH(QPalette::ColorRole, role);
        m_window = make();
        QVERIFY(!m_window->testAttribute(Qt::WA_TranslucentBackground));
        if (auto* rounded = qobject_cast<RoundedRectWidget*>(m_window))
            QCOMPARE(rounded->radius(), 0.0);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        const QColor expected = m_window->palette().color(role);
        // Black is what unpainted corners would show, so with black as the expected colour the
        // check would prove nothing.
        QVERIFY(expected != QColor(Qt::black));
        QStringList corners;
        QVERIFY2(GrabHelpers::waitForCornersOnScreen(m_window, expected, &corners),
                 qPrintable(QStringLiteral("corners %1, expected %2").arg(corners.join(QLatin1Char(' ')), expected.name())));
    }

    // A card inside a window keeps its rounded corners over its parent.
    void childrenStayTranslucent()
    {
        QWidget window;
        auto* card = new RoundedRectWidget(WidgetUtils::AllCorners, &window);
        card->setRadius(12);
        QVERIFY(card->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(card->radius(), 12.0);
    }
};

NUVV_TEST_MAIN(TestWindowTranslucency)
#include "tst_windowtranslucency.moc"

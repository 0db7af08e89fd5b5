// The input context's table of composed characters, read before the first key: dead keys
// compose as before, a field that takes keys is waited for, and a composition begun by a key
// that came first stays as it is.
#include "testmain.h"

#include "shell/keycompositionpreparation.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTest>

#include <private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <memory>

namespace {

QPlatformInputContext* inputContext()
{
    return QGuiApplicationPrivate::platformIntegration()->inputContext();
}

// A key as the keyboard hands it to the input context; true when the context kept it.
bool press(quint32 keySym)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, 0, keySym, 0);
    return inputContext()->filterEvent(&key);
}

// Whether the context read its table: it says so in its debug output.
QStringList g_messages;
void collectMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages << message;
}
bool tableRead()
{
    return g_messages.filter(QStringLiteral("detected locale")).size() == 1;
}

} // namespace

class TestKeyCompositionPreparation : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> showFocused(QWidget* widget)
    {
        std::unique_ptr<QWidget> window(widget);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return {};
        window->setFocus();
        return window;
    }

private slots:
    void initTestCase()
    {
        // Each case needs a program whose context has not read its table yet.
        if (!inputContext() || inputContext()->objectName() != QLatin1String("QComposeInputContext"))
            QSKIP("the X server's session uses another input method");
        QLoggingCategory::setFilterRules(QStringLiteral("qt.xkb.compose.debug=true"));
        qInstallMessageHandler(collectMessage);
    }

    // Only once a field takes keys: a button does not, and the context would not read it. The
    // context reads its table once per program: this case comes first.
    void readOnIdleTurnOnceAFieldTakesKeys()
    {
        KeyCompositionPreparation preparation;
        const std::unique_ptr<QWidget> button = showFocused(new QPushButton(QStringLiteral("Go")));
        QVERIFY(button);
        preparation.prepareWhenIdle();
        QTest::qWait(50);
        QVERIFY(!preparation.isDone());
        QVERIFY(!tableRead());

        const std::unique_ptr<QWidget> field = showFocused(new QLineEdit);
        QVERIFY(field);
        QTRY_VERIFY(preparation.isDone());
        QVERIFY(tableRead());
        // No composition was begun: a dead key and a letter compose.
        QVERIFY(press(XKB_KEY_dead_acute));
        QVERIFY(press(XKB_KEY_e));
        QCOMPARE(static_cast<QLineEdit*>(field.get())->text(), QStringLiteral("\u00e9"));
    }

    // A key that reached the program first, through the X server, may have begun a
    // composition: the preparation leaves it alone.
    void aKeyThatCameFirstKeepsItsComposition()
    {
        const std::unique_ptr<QWidget> window = showFocused(new QLineEdit);
        QVERIFY(window);
        auto* field = static_cast<QLineEdit*>(window.get());
        KeyCompositionPreparation preparation;
        auto* connection = static_cast<xcb_connection_t*>(
            QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("connection"));
        QVERIFY(connection);
        xcb_key_press_event_t key{};
        key.response_type = XCB_KEY_PRESS;
        key.detail = xcb_get_setup(connection)->min_keycode;
        key.time = XCB_CURRENT_TIME;
        key.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        key.event = xcb_window_t(field->winId());
        key.same_screen = 1;
        xcb_send_event(connection, 0, key.event, XCB_EVENT_MASK_KEY_PRESS, reinterpret_cast<const char*>(&key));
        xcb_flush(connection);
        QTRY_VERIFY(preparation.isDone());

        field->clear();
        QVERIFY(press(XKB_KEY_dead_acute));
        preparation.prepareWhenIdle();
        QTest::qWait(50);
        QVERIFY(press(XKB_KEY_e));
        QCOMPARE(field->text(), QStringLiteral("\u00e9"));
    }
};

NUVV_TEST_MAIN(TestKeyCompositionPreparation)
#include "tst_keycompositionpreparation.moc"

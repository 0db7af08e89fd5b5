/*
 * Drives full screen in two ways: through the signed-in application's main window, with and
 * without a simulated call, and through a CallFullScreen built on a bare window. The first group
 * shares one session: initTestCase signs in, keeps the engine session and opens the peer's chat,
 * and startCallTo later creates calls on that session. Window states are read from the QWindow and
 * awaited before anything that depends on them is checked. Each case leaves full screen when it
 * succeeds, so the next one starts from a normal window.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedinapplication.h"

#include "mainwindow/callfullscreen.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/pages/conversationspage.h"
#include "mainwindow/statuswidget.h"
#include "chat_v2/friendrequestwidget.h"
#include "mainwindow/zubbcast/adwebview.h"

#include "talk/mediaengine.h"
#include "talk/talk.h"

#include "shell/menubar.h"

#include <QVBoxLayout>
#include <QWindow>

namespace {

const QString me = QStringLiteral("uma@talk.zubbapp.example");
const QString peer = QStringLiteral("vic@talk.zubbapp.example");

} // namespace

// Full screen needs a real window system: the window's state comes back from the server.
class TestMainWindowFullScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The advertising view's browser engine refuses its sandbox as root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // Just an account, with no contact link to the own one: callTakesTheScreen counts on the
        // request bar in this peer's chat.
        nuvv::sim::addAccount(peer, QStringLiteral("secret"));
        m_factory = NuvvTest::signedInApplication(me);
        QVERIFY(m_factory);
        m_ownSession = NuvvTest::newestEngineSession();
        m_window = NuvvTest::application().mainWindow();
        m_window->resize(1000, 700);
        m_window->showChat(peer);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // The chat has to be current from here on, as callTakesTheScreen starts its call without
        // opening it first.
        QTRY_COMPARE(m_window->conversationsPage()->currentConversation(), peer);
    }

    void cleanupTestCase() { m_factory.reset(); }

    void withoutACallEverythingStays()
    {
        m_window->toggleFullScreen(true);
        QTRY_COMPARE(m_window->windowHandle()->windowState(), Qt::WindowFullScreen);
        QVERIFY(m_window->menuBarWidget()->isVisible());
        QVERIFY(m_window->statusWidget()->isVisible());
        m_window->toggleFullScreen(false);
        QTRY_COMPARE(m_window->windowHandle()->windowState(), Qt::WindowNoState);
    }

    // A call in the shown chat takes the whole screen; showChat leaves full screen for
    // the state held before.
    void callTakesTheScreen_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("from a normal window") << false;
        QTest::newRow("from a maximised window") << true;
    }

    void callTakesTheScreen()
    {
        QFETCH(bool, maximized);
        QVERIFY(startCallTo(peer));
        // Maximised before full screen is entered, so that there is a state other than normal to
        // come back to.
        if (maximized) {
            m_window->showMaximized();
            QTRY_COMPARE(m_window->windowHandle()->windowState(), Qt::WindowMaximized);
        }
        m_window->activateMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // The peer is no contact yet: the request bar asks to become friends.
        auto* requestBar = m_window->conversationsPage()->findChild<FriendRequestWidget*>();
        QVERIFY(requestBar);
        // Seen visible first: otherwise its absence in full screen would prove nothing.
        QTRY_VERIFY(requestBar->isVisible());

        m_window->toggleFullScreen(true);
        QTRY_COMPARE(m_window->windowHandle()->windowState(), Qt::WindowFullScreen);
        // Just the menu bar is waited for. Once it is gone, the checks below expect the other
        // parts to be hidden already.
        QTRY_VERIFY(!m_window->menuBarWidget()->isVisible());
        // Nothing of the chat stands above the call.
        QVERIFY(!requestBar->isVisible());
        QVERIFY(!m_window->adWebView()->isVisible());
        QVERIFY(!m_window->statusWidget()->parentWidget()->isVisible());
        // Both lines gone too: the page starts at the window's top-left corner.
        QWidget* page = m_window->conversationsPage();
        // Hiding widgets only posts a new layout, so the page's move is awaited and the width
        // compared afterwards.
        QTRY_COMPARE(page->mapTo(m_window, QPoint(0, 0)), QPoint(0, 0));
        QCOMPARE(page->width(), m_window->width());
        // The picture has one name, so a single row writes it.
        if (!maximized)
            QVERIFY(!NuvvTest::saveScreenshot(m_window, QStringLiteral("mainwindow-fullscreen-call")).isEmpty());

        m_window->showChat(peer);
        const Qt::WindowState before = maximized ? Qt::WindowMaximized : Qt::WindowNoState;
        QTRY_COMPARE(m_window->windowHandle()->windowState(), before);
        QTRY_VERIFY(m_window->menuBarWidget()->isVisible());
        QVERIFY(m_window->statusWidget()->parentWidget()->isVisible());
        QTRY_VERIFY(requestBar->isVisible());
        QVERIFY(page->mapTo(m_window, QPoint(0, 0)) != QPoint(0, 0));
        // Undoes the maximised row's state. The call ends last because every check above needs it.
        m_window->showNormal();
        endCall();
    }

    // On a window of its own: the chrome makes way only for a shown call, and leaving full
    // screen brings back the state before it.
    void fullScreenHidesTheChromeOnlyForACall_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("callShown");
        QTest::newRow("normal, no call") << false << false;
        QTest::newRow("normal, a call") << false << true;
        QTest::newRow("maximised, a call") << true << true;
    }

    void fullScreenHidesTheChromeOnlyForACall()
    {
        QFETCH(bool, maximized);
        QFETCH(bool, callShown);
        QWidget window;
        auto* chrome = new QWidget(&window);
        chrome->setMinimumHeight(20);
        auto* box = new QVBoxLayout(&window);
        box->addWidget(chrome);
        box->addWidget(new QWidget(&window), 1);
        window.resize(400, 300);
        // The callback answers whether a call is shown, fixed for each row, which takes the place
        // of a real call.
        CallFullScreen fullScreen(&window, {chrome}, [callShown] { return callShown; });
        if (maximized)
            window.showMaximized();
        else
            window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const Qt::WindowState before = maximized ? Qt::WindowMaximized : Qt::WindowNoState;
        QTRY_COMPARE(window.windowHandle()->windowState(), before);
        // updateChrome() returns whether the chrome has made way. Outside full screen that is
        // false even in the rows with a call.
        QVERIFY(!fullScreen.updateChrome());

        fullScreen.setFullScreen(true);
        QTRY_VERIFY(fullScreen.isFullScreen());
        QTRY_VERIFY(window.isActiveWindow());
        // With no call the result is false and the chrome stays visible; with a call it is true
        // and the chrome is hidden.
        QCOMPARE(fullScreen.updateChrome(), callShown);
        QCOMPARE(chrome->isVisible(), !callShown);

        fullScreen.setFullScreen(false);
        QTRY_COMPARE(window.windowHandle()->windowState(), before);
        QVERIFY(!fullScreen.updateChrome());
        QVERIFY(chrome->isVisible());
    }

private:
    bool startCallTo(const QString& jid)
    {
        // The spy has to exist before initiateCall, or a signal emitted inside that call would be
        // missed.
        QSignalSpy initiated(m_factory->talk()->mediaEngine(), &talk::MediaEngine::callInitiated);
        nuvv::sim::CallSpec outgoing;
        outgoing.id = QStringLiteral("call-%1").arg(++m_calls);
        outgoing.remoteJid = jid;
        m_call = nuvv::sim::createCall(m_ownSession, outgoing);
        if (!m_call)
            return false;
        nuvv::sim::initiateCall(m_call);
        // A count of 1 means the signal came at once; otherwise up to five seconds are allowed.
        // The engine must then also know the call by its jid.
        return (initiated.count() == 1 || initiated.wait(5000)) && m_factory->talk()->mediaEngine()->hasCall(jid);
    }

    void endCall()
    {
        if (!m_call)
            return;
        nuvv::sim::destroyCall(m_call);
        // Cleared so that a second endCall() does nothing. Waiting for the engine to forget the
        // call lets the next row start without one.
        m_call = nullptr;
        QTRY_VERIFY(!m_factory->talk()->mediaEngine()->hasCall(peer));
    }

    std::unique_ptr<Factory> m_factory;
    nuvv::ITalk* m_ownSession = nullptr;
    nuvv::ICallInstance* m_call = nullptr;
    MainWindow* m_window = nullptr;
    int m_calls = 0;
};

NUVV_TEST_MAIN_IMPL(Application, TestMainWindowFullScreen)
#include "tst_mainwindowfullscreen.moc"

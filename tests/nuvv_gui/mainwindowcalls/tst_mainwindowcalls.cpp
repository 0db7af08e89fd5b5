#include "logcapture.h"
#include "screenshots.h"
#include "signedin.h"
#include "support/core/callscript.h"
#include "support/gui/quickscene.h"
#include "testmain.h"
#include "urlcatcher.h"

#include "activity_v2/callsdelegate.h"
#include "activity_v2/callsview.h"
#include "callpopupcontroller.h"
#include "chat_v2/callwidget.h"
#include "chat_v2/singlecallareawidget.h"
#include "mainwindow/callpopupwidget.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/navigationlistwidget.h"
#include "mainwindow/pages/conversationspage.h"
#include "mainwindow/pages/paidcallpage.h"
#include "mainwindow/windowalert.h"
#include "mainwindow/zubbcast/adsurface.h"
#include "mainwindow/zubbcast/adwebview.h"
#include "models/callhistorymodel.h"
#include "models/callsmodel.h"
#include "paidcalls/dialpad.h"
#include "paidcalls/dialpadwidget.h"
#include "paidcalls/paidcallareawidget.h"
#include "paidcalls/ratewidget.h"
#include "profile/profiledialog.h"
#include "profile/profileheadermodel.h"
#include "phoneentry/countrycombobox.h"
#include "phoneentry/phonelineedit.h"
#include "singlecallareacontroller.h"
#include "storage/callevent.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"

#include "accountscontroller.h"
#include "activity_v2/conversationview.h"
#include "birthdaycontroller.h"
#include "mainwindow/pages/conversationpageconentwidget.h"
#include "myzubbcontroller.h"
#include "settings/settings.h"
#include "shell/tabbar.h"
#include "shell/tabwidget.h"
#include "support/core/contactfixture.h"
#include "support/gui/phoneworld.h"
#include "talk/talk.h"
#include "util/clock.h"
#include "widgets/button.h"
#include "widgets/elidedlabel.h"
#include "widgets/messagebox.h"
#include "widgets/windowtranslucency.h"

#include "nuvv/imediaengine.h"
#include "nuvv/italk.h"
#include "sim/privatesessionnotification.h"

#include <QDesktopServices>
#include <QLayout>
#include <QLineEdit>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <qpa/qwindowsysteminterface.h>

using NuvvTest::CallScript;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString group = QStringLiteral("g1@conference.talk.zubbapp.example");
const QString phone = QStringLiteral("+4930123456@talk.zubbapp.example");
const QString tollFree = QStringLiteral("+18005550100");
const QString bookWithPhone = QStringLiteral("book-with-phone");
const QString bookWithoutPhone = QStringLiteral("book-without-phone");

QString digits(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return text;
}

// Closes the message boxes a test opened (no credit for a paid call).
void closeMessageBoxes()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<MessageBox*>(widget) && widget->isVisible())
            widget->close();
    }
}

} // namespace

class TestMainWindowCalls : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    CallScript m_script;
    std::unique_ptr<CallPopupWidget> m_popup;

    talk::MediaEngine* media() const { return m_factory->mediaEngine(); }
    SessionManager* session() const { return m_factory->sessionManager(); }

    // A pop-up fed by the media engine as the main window feeds it.
    CallPopupWidget* makePopup()
    {
        m_popup = std::make_unique<CallPopupWidget>(m_factory->callsModel(), media(), session());
        CallPopupWidget* popup = m_popup.get();
        connect(media(), &talk::MediaEngine::callInitiated, popup, &CallPopupWidget::onCallInitiated);
        connect(media(), &talk::MediaEngine::callDestroyed, popup, &CallPopupWidget::onCallDestroyed);
        connect(media(), &talk::MediaEngine::conferenceJidUpdated, popup, &CallPopupWidget::onConferenceJidUpdated);
        return popup;
    }
    // A call in progress: made, initiated, its party active.
    nuvv::ICallInstance* runningCall(const QString& id, const QString& remote, bool video, bool remotePhone = false)
    {
        nuvv::sim::CallSpec scripted;
        scripted.id = id;
        scripted.remoteJid = remote;
        scripted.video = video;
        nuvv::ICallInstance* call = m_script.call(scripted);
        nuvv::sim::CallSessionSpec party;
        party.id = id + QStringLiteral("-party");
        party.jid = remote + QStringLiteral("/desk");
        party.phone = remotePhone;
        party.remoteVideoMuted = !video;
        nuvv::ICallSession* added = nuvv::sim::addCallSession(call, party);
        nuvv::sim::setCallSessionState(added, nuvv::CALL_SESSION_ACTIVE);
        return call;
    }
    // The pop-up's video shown within the pop-up, and on the screen; false before its scene exists.
    static bool videoShownIn(const CallPopupWidget* popup)
    {
        const QmlSceneView* view = popup->videoView();
        return view && view->isVisibleTo(popup);
    }
    static bool videoOnScreen(const CallPopupWidget* popup)
    {
        const QmlSceneView* view = popup->videoView();
        return view && view->isVisible();
    }
    bool waitForCall(const QString& jid, bool inProgress)
    {
        return QTest::qWaitFor(
            [&] {
                const talk::CallInstance* call = media()->callInstance(jid);
                return call && (!inProgress || call->isInProgress());
            },
            5000);
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        m_factory = NuvvTest::signedInForCalls(me, m_script);
        QVERIFY(m_factory);
    }
    void cleanup()
    {
        m_popup.reset();
        m_script.reset();
        // The calls the client placed itself, and a call from one of anna's devices.
        for (int left = 8; left > 0 && media()->hasActiveCalls(); --left) {
            talk::CallInstance* call = media()->paidCall();
            for (const QString& jid : {anna, bob, group, phone, anna + QStringLiteral("/desk")}) {
                if (!call)
                    call = media()->callInstance(jid);
            }
            if (!call)
                call = media()->focusedCall();
            if (!call)
                break;
            nuvv::sim::destroyCall(call->engineCall());
        }
        nuvv::sim::clearEngineCalls(m_script.session());
        QTRY_VERIFY(!media()->hasActiveCalls());
        // A closed window's call scenes go with the next event loop pass; the next test must
        // not meet them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (session()->sessionState() != SessionManager::Connected)
            session()->setSessionState(SessionManager::Connected);
        WindowAlert::setHandler({});
    }
    void cleanupTestCase() { m_factory.reset(); }

    // No QML engine before the first video, not even for an audio call; then the scene loads
    // cleanly between the header and the calls and hands its two video sources to the controller.
    void sceneLoadsWithoutWarnings()
    {
        CallPopupWidget* popup = makePopup();
        runningCall(QStringLiteral("a1"), anna, false);
        QTRY_COMPARE(popup->controller()->jid(), anna);
        QVERIFY(!popup->videoView());
        QVERIFY(!popup->findChild<QQuickWidget*>());
        m_script.reset();
        QTRY_VERIFY(!media()->hasActiveCalls());

        // The module loads beside the event loop, which meanwhile logs what the other
        // parts of the client do: only the scene's own load is listened to.
        bool loadable = false;
        QmlSceneView::whenLoadable(this, [&loadable] { loadable = true; });
        QTRY_VERIFY(loadable);
        NuvvTest::LogCapture log;
        runningCall(QStringLiteral("v1"), anna, true);
        QTRY_VERIFY(videoShownIn(popup));
        QQuickWidget* view = NuvvTest::quickWidget(popup->videoView());
        QCOMPARE(view->status(), QQuickWidget::Ready);
        QVERIFY(view->errors().isEmpty());
        QCOMPARE(popup->layout()->indexOf(popup->videoView()), 1);
        QVERIFY(popup->controller()->localVideoSource());
        QVERIFY(popup->controller()->remoteVideoSource());
        QCOMPARE(view->size(), CallPopupWidget::videoSize);
        for (const QString& message : log.messages()) {
            // The signed-in client's own requests go on meanwhile, and this stand-in service
            // answers few of them: their failures are not the scene's.
            if (message.contains(QLatin1String("[FAILED] Request ")))
                continue;
            QVERIFY2(!message.startsWith(QLatin1String("warning")) && !message.startsWith(QLatin1String("critical")),
                     qPrintable(message));
        }
    }

    // A window that never takes the focus and floats on top, hidden until calls run.
    void windowNeverTakesTheFocus()
    {
        QWidget mainWindow;
        mainWindow.resize(400, 300);
        mainWindow.show();
        mainWindow.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

        CallPopupWidget* popup = makePopup();
        QVERIFY(popup->isHidden());
        QVERIFY(!popup->parentWidget());
        const Qt::WindowFlags flags = popup->windowFlags();
        for (const Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                          Qt::WindowDoesNotAcceptFocus, Qt::CustomizeWindowHint})
            QVERIFY(flags.testFlag(flag));
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(popup->testAttribute(Qt::WA_ShowWithoutActivating));
        // Translucent only where a compositing manager blends it (the suite's X server has none).
        QCOMPARE(popup->testAttribute(Qt::WA_TranslucentBackground), WindowTranslucency::isAvailable());
        QCOMPARE(popup->windowTitle(), QStringLiteral("Calls"));
        QCOMPARE(popup->callsView()->width(), 320);

        runningCall(QStringLiteral("c1"), anna, false);
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QTest::qWait(100);
        QCOMPARE(QApplication::activeWindow(), &mainWindow);
        QVERIFY(!popup->isActiveWindow());
    }

    // The window is shown only while Connected with calls the user does not look at.
    void visibility()
    {
        CallPopupWidget* popup = makePopup();
        runningCall(QStringLiteral("c1"), anna, false);
        QTRY_VERIFY(popup->isVisible());

        popup->activeChatChanged(anna);
        QVERIFY(popup->isHidden());
        popup->activeChatChanged(bob);
        QVERIFY(popup->isVisible());
        popup->activeChatChanged(QString());
        QVERIFY(popup->isVisible());

        // Two calls: visible even while one of them is looked at.
        popup->activeChatChanged(anna);
        runningCall(QStringLiteral("c2"), bob, false);
        QVERIFY(waitForCall(bob, false));
        QTRY_VERIFY(popup->isVisible());

        session()->setSessionState(SessionManager::LoggedIn);
        popup->updateVisibility();
        QVERIFY(popup->isHidden());
        session()->setSessionState(SessionManager::Connected);
        popup->updateVisibility();
        QVERIFY(popup->isVisible());

        m_script.reset();
        QTRY_VERIFY(!media()->hasActiveCalls());
        popup->updateVisibility();
        QVERIFY(popup->isHidden());
    }

    // A second call that ends while the first is looked at leaves no pop-up behind: the
    // engine still counts the call it is destroying when it says so.
    void aSecondCallThatEndsLeavesNoPopup()
    {
        CallPopupWidget* popup = makePopup();
        popup->activeChatChanged(anna);
        runningCall(QStringLiteral("e1"), anna, false);
        QVERIFY(waitForCall(anna, true));
        QVERIFY(popup->isHidden());
        nuvv::ICallInstance* second = runningCall(QStringLiteral("e2"), bob, false);
        QVERIFY(waitForCall(bob, false));
        QTRY_VERIFY(popup->isVisible());

        nuvv::sim::destroyCall(second);
        QTRY_VERIFY(!media()->hasCall(bob));
        QVERIFY(popup->isHidden());
    }

    // Video only for the focused, bound, person-to-person call with video.
    void videoView_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("phoneParty");
        QTest::addColumn<QString>("activeChat");
        QTest::addColumn<bool>("shown");
        QTest::newRow("video call elsewhere") << anna << true << false << bob << true;
        QTest::newRow("video call looked at") << anna << true << false << anna << false;
        QTest::newRow("audio call") << anna << false << false << bob << false;
        QTest::newRow("conference") << group << true << false << bob << false;
        QTest::newRow("telephone number") << phone << true << true << bob << false;
    }
    void videoView()
    {
        QFETCH(QString, remote);
        QFETCH(bool, video);
        QFETCH(bool, phoneParty);
        QFETCH(QString, activeChat);
        QFETCH(bool, shown);
        CallPopupWidget* popup = makePopup();
        QSignalSpy videoStates(popup, &CallPopupWidget::videoStateChanged);
        popup->activeChatChanged(activeChat);
        runningCall(QStringLiteral("v1"), remote, video, phoneParty);
        QVERIFY(waitForCall(remote, true));
        QTRY_COMPARE(popup->controller()->jid(), remote);
        // The picture follows once the media module is loaded.
        QTRY_COMPARE(videoOnScreen(popup), shown && popup->isVisible());
        QTRY_COMPARE(videoShownIn(popup), shown);
        QVERIFY(!videoStates.isEmpty());
        QCOMPARE(videoStates.last().at(0).toBool(), shown);
    }

    // While Busy a new call does not bind; its later state change does.
    void busyDefersTheBinding()
    {
        CallPopupWidget* popup = makePopup();
        popup->setBusy(true);
        nuvv::sim::CallSpec scripted;
        scripted.id = QStringLiteral("b1");
        scripted.remoteJid = anna;
        scripted.video = true;
        nuvv::ICallInstance* call = m_script.call(scripted);
        QVERIFY(waitForCall(anna, false));
        QTest::qWait(50);
        QVERIFY(popup->controller()->jid().isEmpty());

        nuvv::sim::CallSessionSpec party;
        party.id = QStringLiteral("b1-party");
        party.jid = anna + QStringLiteral("/desk");
        nuvv::sim::setCallSessionState(nuvv::sim::addCallSession(call, party), nuvv::CALL_SESSION_ACTIVE);
        QTRY_COMPARE(popup->controller()->jid(), anna);
    }

    // Destroying the bound call unbinds at once; a re-keyed conference JID rebinds.
    void destroyAndRekey()
    {
        CallPopupWidget* popup = makePopup();
        nuvv::ICallInstance* call = runningCall(QStringLiteral("d1"), anna, true);
        QTRY_COMPARE(popup->controller()->jid(), anna);
        QTRY_VERIFY(videoShownIn(popup));

        nuvv::sim::changeConferenceJid(call, group);
        QTRY_COMPARE(popup->controller()->jid(), group);
        // A conference shows no video.
        QVERIFY(!videoShownIn(popup));
        // Another call's JID changes nothing.
        popup->onConferenceJidUpdated(bob, anna);
        QCOMPARE(popup->controller()->jid(), group);

        nuvv::sim::destroyCall(call);
        QTRY_VERIFY(popup->controller()->jid().isEmpty());
        QVERIFY(!videoShownIn(popup));
        QVERIFY(popup->isHidden());
    }

    // Signals for JIDs without a call, and a pop-up without media engine, are ignored.
    void callsWithoutInstanceAreIgnored()
    {
        CallPopupWidget* popup = makePopup();
        popup->onCallInitiated(bob);
        popup->onCallDestroyed(bob);
        popup->onConferenceJidUpdated(bob, group);
        QVERIFY(popup->controller()->jid().isEmpty());
        QVERIFY(popup->isHidden());

        CallPopupWidget orphan(m_factory->callsModel(), nullptr, nullptr);
        orphan.onCallInitiated(anna);
        orphan.activeChatChanged(anna);
        orphan.setBusy(true);
        QVERIFY(orphan.isHidden());
    }

    // The window system's close request leaves it open; the program's own closes it.
    void closeRequestsFromTheWindowSystemAreIgnored()
    {
        CallPopupWidget* popup = makePopup();
        runningCall(QStringLiteral("x1"), anna, false);
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(popup->windowHandle());
        QVERIFY(popup->isVisible());
        QVERIFY(popup->close());
        QVERIFY(popup->isHidden());
    }

    // A left-button drag on the header moves the window by the mouse's offset.
    void headerDragMovesTheWindow()
    {
        CallPopupWidget* popup = makePopup();
        runningCall(QStringLiteral("h1"), anna, false);
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QWidget* header = popup->header();
        const QPoint start = popup->pos();
        const QPoint grip(20, header->height() / 2);

        // A right-button press starts no drag.
        QTest::mousePress(header, Qt::RightButton, {}, grip);
        QTest::mouseMove(header, grip + QPoint(30, 30));
        QTest::mouseRelease(header, Qt::RightButton, {}, grip + QPoint(30, 30));
        QCOMPARE(popup->pos(), start);

        QTest::mousePress(header, Qt::LeftButton, {}, grip);
        QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(37, 11)),
                         QPointF(header->mapToGlobal(grip) + QPoint(37, 11)), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(header, &move);
        QCOMPARE(popup->pos(), start + QPoint(37, 11));
        QMouseEvent further(QEvent::MouseMove, QPointF(grip), QPointF(header->mapToGlobal(grip) + QPoint(-5, 4)),
                            Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(header, &further);
        QCOMPARE(popup->pos(), start + QPoint(32, 15));
        QTest::mouseRelease(header, Qt::LeftButton, {}, grip);
    }

    // The main window tells the pop-up which call's conversation the user looks at.
    void mainWindowTellsThePopupWhatIsShown()
    {
        MainWindow window(QStringLiteral("en"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        CallPopupWidget* popup = window.callPopupWidget();
        QVERIFY(popup);
        runningCall(QStringLiteral("m1"), anna, false);
        QVERIFY(waitForCall(anna, true));

        window.showChat(anna);
        QTRY_COMPARE(popup->activeChat(), anna);
        QTRY_VERIFY(popup->isHidden());

        // Minimised, another page, or another window of the desktop leaves the call unwatched.
        window.showMinimized();
        QTRY_COMPARE(popup->activeChat(), QString());
        QTRY_VERIFY(popup->isVisible());
        window.showNormal();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(popup->activeChat(), anna);
        window.setCurrentPage(MainWindow::Home);
        QCOMPARE(popup->activeChat(), QString());
        QTRY_VERIFY(popup->isVisible());
        window.showChat(anna);
        QTRY_COMPARE(popup->activeChat(), anna);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_COMPARE(popup->activeChat(), QString());

        // A paid call counts only while the Call page shows.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        runningCall(QStringLiteral("m2"), phone, false, true);
        QVERIFY(waitForCall(phone, true));
        window.showChat(phone);
        QTRY_COMPARE(window.conversationsPage()->currentConversation(), phone);
        QCOMPARE(popup->activeChat(), QString());
        if (media()->paidCall()) {
            window.setCurrentPage(MainWindow::Call);
            QCOMPARE(popup->activeChat(), media()->paidCall()->jid());
        }
    }

    // A video call from anna answered from the pop-up (the main window elsewhere) or from
    // the call area: once the window shows the chat, its area plays anna's moving picture.
    void remoteVideoInTheAreaWhicheverControlAnswered_data()
    {
        QTest::addColumn<bool>("fromPopup");
        QTest::addColumn<bool>("windowBehind");
        QTest::addColumn<QString>("caller");
        const QString device = anna + QStringLiteral("/desk");
        QTest::newRow("pop-up") << true << false << anna;
        QTest::newRow("pop-up over another program's window") << true << true << anna;
        QTest::newRow("pop-up, from one of the caller's devices") << true << true << device;
        QTest::newRow("call area") << false << false << anna;
        QTest::newRow("call area, from one of the caller's devices") << false << false << device;
    }
    void remoteVideoInTheAreaWhicheverControlAnswered()
    {
        QFETCH(bool, fromPopup);
        QFETCH(bool, windowBehind);
        QFETCH(QString, caller);
        MainWindow window(QStringLiteral("en"));
        window.resize(1100, 760);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Another window in front: the pop-up, not the main window, shows the call.
        QWidget inFront;
        if (windowBehind) {
            inFront.resize(200, 100);
            inFront.show();
            inFront.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&inFront));
        }
        if (fromPopup)
            window.setCurrentPage(MainWindow::Home);
        else
            window.showChat(anna);
        nuvv::sim::CallSpec scripted;
        scripted.id = QStringLiteral("answered");
        scripted.remoteJid = caller;
        scripted.incoming = true;
        scripted.video = true;
        nuvv::ICallInstance* call = m_script.call(scripted);
        QVERIFY(waitForCall(anna, false));
        CallWidget* callWidget = window.conversationsPage()->findChild<CallWidget*>();
        QVERIFY(callWidget);
        SingleCallAreaWidget* area = callWidget->singleCallArea();
        if (fromPopup) {
            QTRY_VERIFY(window.callPopupWidget()->isVisible());
            // While it rings the pop-up shows the caller's row, not an empty picture.
            QVERIFY(!videoShownIn(window.callPopupWidget()));
            media()->callInstance(anna)->accept(true);
        } else {
            QTRY_VERIFY(area->controller()->isIncoming());
            area->controller()->accept(true);
        }
        nuvv::sim::CallSessionSpec party;
        party.id = QStringLiteral("answered-party");
        party.jid = anna + QStringLiteral("/desk");
        party.remoteVideoMuted = false;
        nuvv::sim::setCallSessionState(nuvv::sim::addCallSession(call, party), nuvv::CALL_SESSION_ACTIVE);
        QVERIFY(waitForCall(anna, true));
        if (fromPopup) {
            QTRY_VERIFY(videoOnScreen(window.callPopupWidget()));
            if (windowBehind) {
                inFront.hide();
                window.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&window));
            }
            window.showChat(anna);
        }
        QTRY_VERIFY(window.callPopupWidget()->isHidden());
        QQuickWidget* view = NuvvTest::quickWidget(area->view());
        QVERIFY(view);
        auto* remote = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("remoteVideo"));
        QVERIFY(remote);
        QTRY_VERIFY(remote->isVisible());
        QVERIFY(view->rootObject()->findChild<QQuickItem*>(QStringLiteral("localVideo"))->isVisible());
        // The own camera sits in the top-right corner; the bottom-left quarter is anna's alone.
        const QRect awayFromPreview(0, view->height() / 2, view->width() / 2, view->height() / 2);
        const QImage before = view->grabFramebuffer().copy(awayFromPreview);
        QTRY_VERIFY(view->grabFramebuffer().copy(awayFromPreview) != before);
        if (fromPopup)
            QVERIFY(!NuvvTest::saveScreenshot(&window, QStringLiteral("main-window-call-video")).isEmpty());
    }

    // The program never places the pop-up: it opens where the window system puts any new
    // window, wherever the main window stands, and stays where the user drags it.
    void popupTakesTheWindowSystemsPlace()
    {
        MainWindow window(QStringLiteral("en"));
        window.resize(900, 600);
        window.move(200, 150);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setCurrentPage(MainWindow::Home);
        CallPopupWidget* popup = window.callPopupWidget();
        runningCall(QStringLiteral("p1"), anna, false);
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QVERIFY(!popup->testAttribute(Qt::WA_Moved));

        QWidget newWindow(nullptr, popup->windowFlags());
        newWindow.setAttribute(Qt::WA_ShowWithoutActivating);
        newWindow.resize(popup->size());
        newWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&newWindow));
        QCOMPARE(popup->pos(), newWindow.pos());

        popup->move(popup->pos() + QPoint(40, 30));
        const QPoint dragged = popup->pos();
        window.move(400, 250);
        popup->hide();
        popup->updateVisibility();
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->pos(), dragged);
    }

    // A click on a caller's avatar in the pop-up opens that caller's profile, not the other's.
    void popupAvatarClickOpensTheCallersProfile()
    {
        MainWindow window(QStringLiteral("en"));
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setCurrentPage(MainWindow::Home);
        delete MainWindow::profileDialog();
        CallPopupWidget* popup = window.callPopupWidget();
        runningCall(QStringLiteral("v1"), anna, false);
        runningCall(QStringLiteral("v2"), bob, false);
        CallsView* calls = popup->callsView();
        QTRY_COMPARE(calls->model()->rowCount(calls->rootIndex()), 2);
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(popup));

        for (int row : {1, 0}) {
            const QModelIndex index = calls->model()->index(row, 0, calls->rootIndex());
            const QString caller = index.data(AbstractConversationModel::IdRole).toString();
            QStyleOptionViewItem option;
            option.initFrom(calls->viewport());
            option.rect = calls->visualRect(index);
            option.state |= QStyle::State_MouseOver;
            const QRectF avatar = calls->callsDelegate()->layoutParts(option, index).value(CallsDelegate::AvatarPart).rect;
            QVERIFY(!avatar.isEmpty());
            QTest::mouseClick(calls->viewport(), Qt::LeftButton, {}, avatar.center().toPoint());
            QPointer<ProfileDialog> dialog = MainWindow::profileDialog();
            QVERIFY(dialog && dialog->isVisible());
            auto* shown = dialog->findChild<ProfileHeaderModel*>();
            QVERIFY(shown);
            QCOMPARE(shown->jid(), caller);
            dialog->close();
        }
    }

    // A conference's new JID reaches the pop-up and the conversations page as (old, new).
    void transferredCallsFollowTheirConference()
    {
        MainWindow window(QStringLiteral("en"));
        CallPopupWidget* popup = window.callPopupWidget();
        QVERIFY(popup);
        nuvv::ICallInstance* call = runningCall(QStringLiteral("t1"), anna, false);
        QTRY_COMPARE(popup->controller()->jid(), anna);
        nuvv::sim::changeConferenceJid(call, group);
        QTRY_COMPARE(popup->controller()->jid(), group);
        QCOMPARE(window.conversationsPage()->currentConversation(), group);
    }

    // "Join call" pressed where the account is in the call on another device: the service
    // ends the join at once, and the user is told where the call is, once.
    void joinOfACallOnAnotherDeviceSaysWhereItRuns()
    {
        MainWindow window(QStringLiteral("en"));
        window.show();
        nuvv::sim::CallSpec join;
        join.id = QStringLiteral("j1");
        join.remoteJid = group;
        nuvv::ICallInstance* call = m_script.call(join);
        nuvv::sim::CallSessionSpec party;
        party.id = QStringLiteral("j1-party");
        party.jid = anna + QStringLiteral("/desk");
        nuvv::ICallSession* added = nuvv::sim::addCallSession(call, party);
        nuvv::sim::hangupCallSession(call, added, nuvv::HANGUP_ANSWERED_ELSEWHERE);
        nuvv::sim::destroyCall(call);
        MessageBox* box = nullptr;
        QTRY_VERIFY((box = window.findChild<MessageBox*>(QStringLiteral("callRunsOnAnotherDeviceBox"))));
        QVERIFY(box->text().contains(QLatin1String("another device")));
        QVERIFY2(box->informativeText().contains(QLatin1String("another of your devices")),
                 qPrintable(box->informativeText()));
        QCOMPARE(window.findChildren<MessageBox*>(QStringLiteral("callRunsOnAnotherDeviceBox")).size(), 1);
        closeMessageBoxes();
    }

    // A pop-up closed elsewhere comes back with the next call.
    void theNextCallMakesAMissingPopupAgain()
    {
        MainWindow window(QStringLiteral("en"));
        delete window.callPopupWidget();
        QVERIFY(!window.callPopupWidget());
        runningCall(QStringLiteral("n1"), anna, false);
        QTRY_VERIFY(window.callPopupWidget());
        QTRY_COMPARE(window.callPopupWidget()->controller()->jid(), anna);
    }

    // Who gets a chat call and who a paid one, and which number the dial pad gets.
    void audioCall_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("userInBook");
        QTest::newRow("user outside the address book") << bob << int(MainWindow::Chat) << QString() << false;
        // The phone book keeps a user's entry under her JID: she is still called in her chat.
        QTest::newRow("user in the address book")
            << QStringLiteral("gwen@talk.zubbapp.example") << int(MainWindow::Chat) << QString() << true;
        QTest::newRow("telephone number")
            << (tollFree + QStringLiteral("@talk.zubbapp.example")) << int(MainWindow::Call) << tollFree << false;
        QTest::newRow("address book with number")
            << bookWithPhone << int(MainWindow::Call) << QStringLiteral("+18005550199") << false;
        QTest::newRow("address book without number") << bookWithoutPhone << int(MainWindow::Call) << QString() << false;
    }
    void audioCall()
    {
        QFETCH(QString, jid);
        QFETCH(int, page);
        QFETCH(QString, number);
        QFETCH(bool, userInBook);
        talk::Talk* talk = m_factory->talk();
        talk->updateAddressBookItem(
            NuvvTest::addressBookEntry(bookWithPhone, QStringLiteral("Book Phone"), {QStringLiteral("+18005550199")}));
        talk->updateAddressBookItem(NuvvTest::addressBookEntry(bookWithoutPhone, QStringLiteral("Book Only"), {}));
        QTRY_VERIFY(talk->isInAddressBook(bookWithPhone) && talk->isInAddressBook(bookWithoutPhone));
        if (userInBook) {
            talk->updateAddressBookItem(
                NuvvTest::addressBookEntry(jid, QStringLiteral("Gwen Book"), {QStringLiteral("+18005550123")}));
            QTRY_VERIFY(talk->isInAddressBook(jid));
        }
        const auto leaveTheBook = qScopeGuard([talk, jid, userInBook] {
            if (userInBook)
                talk->updateAddressBookItem(talk::ContactInfo(jid));
        });
        MainWindow window(QStringLiteral("en"));
        window.show();
        nuvv::sim::clearEngineCalls(m_script.session());

        window.audioCall(jid);
        QCOMPARE(int(window.currentPage()), page);
        const QList<nuvv::sim::EngineCall> placed = nuvv::sim::engineCalls(m_script.session(), "placeCall");
        if (page == MainWindow::Chat) {
            QCOMPARE(window.conversationsPage()->currentConversation(), jid);
            QTRY_VERIFY(!nuvv::sim::engineCalls(m_script.session(), "placeCall").isEmpty());
            QVERIFY(nuvv::sim::engineCalls(m_script.session(), "placeCall")
                        .first()
                        .arguments.first()
                        .toString()
                        .startsWith(jid));
            return;
        }
        const QString shown =
            window.paidCallPage()->callArea()->phoneLineEdit()->findChild<QLineEdit*>()->text();
        QCOMPARE(digits(shown), digits(number));
        if (number.isEmpty()) {
            QVERIFY(placed.isEmpty());
        } else {
            QCOMPARE(placed.size(), 1);
            const QString called = placed.first().arguments.first().toString();
            QVERIFY2(digits(called.section(QLatin1Char('@'), 0, 0)) == digits(number), qPrintable(called));
        }
        closeMessageBoxes();
    }

    // The unread counts reach the Chat row and the Activity tab; attention flashes once.
    void unreadBadges()
    {
        QList<int> flashes;
        WindowAlert::setHandler([&flashes](QWidget*, int milliseconds) { flashes.append(milliseconds); });
        MainWindow window(QStringLiteral("en"));
        flashes.clear();
        nuvv::ITalk* engine = m_script.session();
        const QString carl = QStringLiteral("carl@talk.zubbapp.example");
        const QString dora = QStringLiteral("dora@talk.zubbapp.example");
        m_factory->settings()->setBirthdaysSeenInActivity(QJsonObject());

        // Only contact requests: counted, no flash.
        NuvvTest::receiveRoster(engine, {{anna, 3}, {carl, 3}, {dora, 3}},
                                {{QStringLiteral("ben@talk.zubbapp.example"), "Hello"},
                                 {QStringLiteral("fay@talk.zubbapp.example"), "Hi"}},
                                2000);
        QTRY_COMPARE(window.navigationList()->model()->index(MainWindow::Chat, 0)
                         .data(NavigationListWidget::UnreadCountRole)
                         .toLongLong(),
                     2);
        QVERIFY(flashes.isEmpty());

        // Unread feed items light the Home row with 1, whatever their number, and flash nothing.
        NuvvTest::signInService().handle("POST", QStringLiteral("/notifications/accounts/"),
                                         [](const NuvvTest::LoggedRequest& request) {
                                             return NuvvTest::TestAnswer::withStatus(
                                                 200, request.path.endsWith(QLatin1String("new-notifications-count3"))
                                                          ? QByteArray(R"({"value":4})")
                                                          : QByteArray("{}"));
                                         });
        const auto homeBadge = [&window] {
            return window.navigationList()->model()->index(MainWindow::Home, 0)
                .data(NavigationListWidget::UnreadCountRole)
                .toLongLong();
        };
        QCOMPARE(homeBadge(), 0);
        m_factory->myZubbController()->requestUnreadCountMyZubb();
        QTRY_COMPARE(m_factory->myZubbController()->unreadCount(), 4u);
        QCOMPARE(homeBadge(), 1);
        QVERIFY(flashes.isEmpty());

        const QDate today = Clock::today();
        NuvvTest::cacheBirthdays(m_factory->accountsController(), {{carl, {today.day(), today.month(), 1990}}}, 2000);
        QTRY_COMPARE(m_factory->birthdayController()->unreadCount(), 1u);
        nuvv::sim::PrivateSessionNotification request;
        request.setId("session-dora");
        request.setConversation(nuvv::sim::jid(dora).get());
        request.setAuthor(nuvv::sim::jid(dora + QStringLiteral("/phone")).get());
        request.setRecipient(nuvv::sim::jid(m_factory->talk()->ownFullJid()).get());
        request.setState(1);
        request.setMode(14);
        engine->privateSessionNotification(&request);
        QTRY_COMPARE(m_factory->talk()->privateRequestsCount(), 1u);
        flashes.clear();
        engine->unreadCountChanged(3);
        QTRY_COMPARE(window.navigationList()->model()->index(MainWindow::Chat, 0)
                         .data(NavigationListWidget::UnreadCountRole)
                         .toLongLong(),
                     7);
        QCOMPARE(flashes, QList<int>{5000});
        QCOMPARE(window.conversationsPage()->tabWidget()->unreadTabBar()->unreadCount(0), 7);
        QCOMPARE(homeBadge(), 1);

        // Wrapping up empties every badge and the credit.
        session()->setSessionState(SessionManager::WrappingUp);
        for (const int row : {0, 1, 3})
            QCOMPARE(window.navigationList()->model()->index(row, 0)
                         .data(NavigationListWidget::UnreadCountRole)
                         .toLongLong(),
                     0);
        QCOMPARE(window.navigationList()->model()->index(MainWindow::Call, 0)
                     .data(NavigationListWidget::CreditRole)
                     .toDouble(),
                 0.0);
        session()->setSessionState(SessionManager::Connected);
        m_factory->myZubbController()->requestMarkAsViewed();
        engine->unreadCountChanged(0);
        NuvvTest::receiveRoster(engine, {{anna, 3}, {carl, 3}, {dora, 3}}, {}, 2001);
    }

    // The Call page: history beside the dial pad; a row fills the dial pad.
    void paidCallPage()
    {
        PaidCallPage page(m_factory->talk(), m_factory->accountsController(), session());
        // As the main window shows it: the dial pad while no paid call runs.
        page.showCurrentCall();
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.objectName(), QStringLiteral("PaidCallPage"));
        QCOMPARE(page.addCreditButton()->text(), QStringLiteral("ADD CREDIT"));
        QCOMPARE(page.addCreditButton()->size(), QSize(190, 50));
        QVERIFY(page.historyView()->isEmptyListShown());
        QCOMPARE(page.historyView()->emptyListText(), QStringLiteral("No calls history"));
        QVERIFY(!page.historyView()->emptyListPixmap().isNull());
        QVERIFY(!NuvvTest::saveScreenshot(&page, QStringLiteral("call-page")).isEmpty());

        // Add credit opens the service's buy-credit page.
        NuvvTest::UrlCatcher catcher;
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
        page.addCreditButton()->click();
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        QCOMPARE(catcher.urls.size(), 1);
        QVERIFY2(catcher.urls.first().toString().contains(QLatin1String("buy-credit")),
                 qPrintable(catcher.urls.first().toString()));

        QLineEdit* number = page.callArea()->phoneLineEdit()->findChild<QLineEdit*>();
        QVERIFY(number);
        auto* rows = new QStandardItem;
        page.historyModel()->appendRow(rows);
        auto* called = new QStandardItem;
        called->setData(QStringLiteral("+4930111222@talk.zubbapp.example"), AbstractConversationModel::IdRole);
        auto* noUser = new QStandardItem;
        noUser->setData(QStringLiteral("@talk.zubbapp.example"), AbstractConversationModel::IdRole);
        rows->appendRow(called);
        rows->appendRow(noUser);

        QSignalSpy menus(&page, &PaidCallPage::contextMenuRequested);
        emit page.historyView()->contextMenuRequested(QPoint(10, 10), called->index());
        QCOMPARE(menus.count(), 1);
        QCOMPARE(menus.first().at(2).toInt(), 4);
        const QRect rect = menus.first().at(3).toRect();
        QCOMPARE(rect.right(), page.historyView()->mapToGlobal(page.historyView()->rect().topRight()).x());
        QCOMPARE(page.historyView()->currentIndex(), called->index());
        QCOMPARE(digits(number->text()), QStringLiteral("4930111222"));

        page.selectHistoryItem(noUser->index());
        QCOMPARE(number->text(), QString());

        page.clearHistory();
        QCOMPARE(page.historyModel()->rowCount(), 0);
    }

    // A paid call that ends is in the Call page's history at once, also the first one with
    // a number (the media engine stores the finished call as below).
    void finishedPaidCallIsInTheHistoryAtOnce()
    {
        MainWindow window(QStringLiteral("en"));
        window.setCurrentPage(MainWindow::Call);
        CallHistoryModel* history = window.paidCallPage()->historyModel();
        const QString number = QStringLiteral("+4930555666@talk.zubbapp.example");
        const auto rowsOf = [history](const QString& jid) {
            const QModelIndex section = history->index(0, 0);
            return section.isValid()
                ? history->match(history->index(0, 0, section), AbstractConversationModel::IdRole, jid, -1,
                                 Qt::MatchFixedString)
                : QModelIndexList();
        };
        QVERIFY(rowsOf(number).isEmpty());
        EventStorage::CallEvent finished;
        finished.setConversationId(number);
        finished.setTimestamp(Clock::nowUtc());
        finished.setDuration(65000);
        m_factory->talk()->storeEvent(finished);
        QTRY_COMPARE(rowsOf(number).size(), 1);
        QVERIFY(!window.paidCallPage()->historyView()->isEmptyListShown());
    }

    // The window narrows to what its widest page needs, the ad banner giving way: at most
    // 960 pixels, a 1920-pixel screen at twice the scale. At that width the Call page's number
    // field, rates and keys stay inside, and a rate line without room keeps its start and its
    // price around an ellipsis. With room, every line shows whole.
    void callPageFitsTheNarrowestWindow()
    {
        QVERIFY(NuvvTest::receivePhoneWorld(*m_factory));
        MainWindow window(QStringLiteral("en"));
        window.setCurrentPage(MainWindow::Home);
        window.show();
        // The banner is served to the window in front.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        AdWebView* ad = window.adWebView();
        QTRY_VERIFY(ad->webView());
        QTRY_VERIFY(window.minimumSizeHint().width() > ad->webView()->width());
        int narrowest = 0;
        for (MainWindow::Pages page : {MainWindow::Home, MainWindow::Chat, MainWindow::FollowUp}) {
            window.setCurrentPage(page);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            narrowest = std::max(narrowest, window.minimumSizeHint().width());
        }
        DialpadWidget* dialpad = window.paidCallPage()->callArea()->dialpadWidget();
        // Germany has the longest rate lines.
        dialpad->phoneLineEdit()->countryComboBox()->setCurrentIsoCode(QStringLiteral("DE"));
        window.setCurrentPage(MainWindow::Call);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        narrowest = std::max(narrowest, window.minimumSizeHint().width());
        QVERIFY2(narrowest <= 960, qPrintable(QString::number(narrowest)));
        window.resize(narrowest, window.height());
        QTRY_COMPARE(window.width(), narrowest);

        auto* rates = dialpad->findChild<RateWidget*>();
        QVERIFY(rates && rates->isVisible());
        const QRect inside = window.rect();
        for (QWidget* part : {static_cast<QWidget*>(dialpad->phoneLineEdit()), static_cast<QWidget*>(rates),
                              static_cast<QWidget*>(dialpad->dialPad())}) {
            const QRect placed(part->mapTo(&window, QPoint(0, 0)), part->size());
            QVERIFY2(inside.contains(placed), part->metaObject()->className());
        }
        const QList<ElidedLabel*> lines = rates->findChildren<ElidedLabel*>();
        QCOMPARE(lines.size(), 3);
        for (const ElidedLabel* line : lines) {
            const QString shown = NuvvTest::shownText(*line);
            if (shown == line->text())
                continue;
            QVERIFY2(shown.startsWith(line->text().left(3)) && shown.endsWith(line->text().right(3)), qPrintable(shown));
        }
        QVERIFY(!NuvvTest::saveScreenshot(&window, QStringLiteral("call-page-narrowest")).isEmpty());

        window.resize(narrowest + 300, window.height());
        QTRY_COMPARE(rates->width(), rates->sizeHint().width());
        for (const ElidedLabel* line : lines)
            QCOMPARE(NuvvTest::shownText(*line), line->text());
    }

    // The sim's moving video, alone and with a second call in the list.
    void screenshots()
    {
        CallPopupWidget* popup = makePopup();
        runningCall(QStringLiteral("s1"), anna, true);
        QTRY_VERIFY(videoOnScreen(popup));
        QVERIFY(QTest::qWaitForWindowExposed(popup));

        // The other party's picture shows and moves: the bottom-left quarter, away from the own
        // camera in the top-right corner, changes from frame to frame.
        QQuickWidget* view = NuvvTest::quickWidget(popup->videoView());
        auto* remote = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("remoteVideo"));
        QVERIFY(remote);
        QTRY_VERIFY(remote->isVisible());
        const QRect awayFromPreview(0, view->height() / 2, view->width() / 2, view->height() / 2);
        const QImage before = view->grabFramebuffer().copy(awayFromPreview);
        QTRY_VERIFY(view->grabFramebuffer().copy(awayFromPreview) != before);
        QTest::qWait(400);
        QVERIFY(!NuvvTest::saveScreenshot(popup, QStringLiteral("call-popup-video")).isEmpty());
        runningCall(QStringLiteral("s2"), bob, false);
        QVERIFY(waitForCall(bob, true));
        QTest::qWait(400);
        QVERIFY(!NuvvTest::saveScreenshot(popup, QStringLiteral("call-popup-two-calls")).isEmpty());
    }
};

int main(int argc, char** argv)
{
    NuvvTest::TestEnvironment::prepare();
    // The main window's ad view starts the web engine, as the program does.
    AdWebView::prepareProcess();
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QApplication app(argc, argv);
    TestMainWindowCalls tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_mainwindowcalls.moc"

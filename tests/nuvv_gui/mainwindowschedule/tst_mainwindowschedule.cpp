#include "testmain.h"

#include "signedin.h"
#include "support/talk/engineaccount.h"
#include "support/core/contactfixture.h"

#include "mainwindow/callpopupwidget.h"
#include "activity_v2/callsview.h"
#include "mainwindow/connectivitywidget.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/pages/conversationspage.h"
#include "mainwindow/pages/paidcallpage.h"
#include "models/conversationmodel.h"
#include "models/rosteritemmodel.h"
#include "paidcalls/paidcallareawidget.h"
#include "shell/mainwindowschedule.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "widgets/button.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <memory>

namespace {

const QString me = QStringLiteral("milo@talk.zubbapp.example");
const QString friendJid = QStringLiteral("nina@talk.zubbapp.example");
const QString asker = QStringLiteral("olaf@talk.zubbapp.example");
// The parts constructNextPart makes, its assembly the last.
constexpr int partCount = 14;

// The moments between two parts, before the first and after the last among them.
void addMomentRows()
{
    QTest::addColumn<int>("partsBefore");
    for (int parts = 0; parts <= partCount; ++parts)
        QTest::addRow("after %d parts", parts) << parts;
}

MainWindow* windowInParts()
{
    return new MainWindow(QStringLiteral("en"), MainWindow::Construction::InParts);
}

} // namespace

class TestMainWindowSchedule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        nuvv::sim::addAccount(me, QStringLiteral("secret"));
        nuvv::sim::addAccount(friendJid, QStringLiteral("secret"));
        nuvv::sim::addAccount(asker, QStringLiteral("secret"));
        nuvv::sim::addContacts(me, friendJid);
        // A contact request that waits at the service for every sign-in of `me`.
        NuvvTest::EngineAccount askerSession;
        QCOMPARE(askerSession.signIn(asker, QStringLiteral("secret")), int(nuvv::NUVV_TALK_ERROR_NONE));
        std::unique_ptr<nuvv::sim::Subscription> request(NuvvTest::contactRequest(me, "Hello"));
        askerSession.talk()->sendSubscription(request.get());
        QTRY_COMPARE(nuvv::sim::listVersion(me, nuvv::sim::EngineList::Roster) > 0, true);
    }

    // The session signs in and gets its lists after `partsBefore` parts of the window were made:
    // the window, once whole, shows what one made whole before the sign-in shows.
    void aWindowMadeInPartsMissesNothingOfTheSignIn_data()
    {
        addMomentRows();
    }

    void aWindowMadeInPartsMissesNothingOfTheSignIn()
    {
        QFETCH(int, partsBefore);
        std::unique_ptr<MainWindow> window;
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me, [&](Factory&) {
            window.reset(windowInParts());
            for (int part = 0; part < partsBefore; ++part)
                window->constructNextPart();
        });
        QVERIFY(factory);
        QTRY_VERIFY_WITH_TIMEOUT(factory->talk()->isInRoster(friendJid), 10000);
        QTRY_VERIFY(factory->talk()->hasSubscription(asker));
        while (!window->constructNextPart()) { }

        QVERIFY(window->connectivityWidget()->isHidden());
        auto* roster = window->conversationsPage()->findChild<RosterItemModel*>();
        QVERIFY(roster);
        QTRY_VERIFY_WITH_TIMEOUT(roster->indexOf(friendJid).isValid(), 10000);
        auto* conversations = window->conversationsPage()->findChild<ConversationModel*>();
        QVERIFY(conversations);
        QTRY_VERIFY(conversations->item(asker, ConversationModel::ContactRequestsSection));

        // And it goes on following the session.
        factory->sessionManager()->stopConnectionMonitoring();
        factory->sessionManager()->setSessionState(SessionManager::NotReachable);
        QVERIFY(!window->connectivityWidget()->isHidden());
        window.reset();
    }

    // A call placed after `partsBefore` parts (a second start's request while onboarding): the
    // window, once whole, shows it on the Call page with its hang-up, and in the calls pop-up.
    void aCallBegunBetweenPartsShowsAndCanBeHungUp_data()
    {
        addMomentRows();
    }

    void aCallBegunBetweenPartsShowsAndCanBeHungUp()
    {
        QFETCH(int, partsBefore);
        nuvv::sim::recordEngineCalls(true);
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        nuvv::ITalk* session = NuvvTest::newestEngineSession();
        talk::MediaEngine* media = factory->mediaEngine();
        std::unique_ptr<MainWindow> window(windowInParts());
        for (int part = 0; part < partsBefore; ++part)
            window->constructNextPart();

        // The number rings at the far end, as the engine reports a call the user placed.
        const QString number = QStringLiteral("+15551236@") + media->sipDomain();
        nuvv::sim::CallSpec placed;
        placed.id = QStringLiteral("paid-%1").arg(partsBefore);
        placed.remoteJid = number;
        nuvv::ICallInstance* engineCall = nuvv::sim::createCall(session, placed);
        nuvv::sim::CallSessionSpec line;
        line.id = number;
        line.jid = number;
        line.phone = true;
        line.state = nuvv::CALL_SESSION_RINGING_REMOTE;
        nuvv::sim::addCallSession(engineCall, line);
        nuvv::sim::initiateCall(engineCall);
        QTRY_VERIFY(media->paidCall());
        while (!window->constructNextPart()) { }

        auto* hangUp = window->paidCallPage()->callArea()->findChild<Button*>(
            QStringLiteral("PaidCallBar_HangUpButton"));
        QVERIFY(hangUp);
        QVERIFY(!hangUp->isHidden());
        QVERIFY(window->callPopupWidget());
        // The pop-up lists it, with its own hang-up, for when the window is not looked at.
        const QAbstractItemModel* popupCalls = window->callPopupWidget()->callsView()->model();
        QVERIFY(popupCalls);
        QTRY_COMPARE(popupCalls->rowCount(window->callPopupWidget()->callsView()->rootIndex()), 1);

        nuvv::sim::clearEngineCalls(session);
        // The window is not shown: the button is pressed as the keyboard would.
        hangUp->click();
        QCOMPARE(nuvv::sim::engineCalls(session, "hangup").size(), 1);
        nuvv::sim::destroyCall(engineCall);
        QTRY_VERIFY(!media->hasActiveCalls());
        window.reset();
    }

    // While keys keep coming no part is made; the first pause lets the parts come, one per
    // turn of the event loop, until the window is handed over whole.
    void typingThatNeverPausesHoldsThePartsBack()
    {
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        MainWindowSchedule schedule(windowInParts);
        QSignalSpy finished(&schedule, &MainWindowSchedule::finished);
        schedule.userActed();
        schedule.start();
        QElapsedTimer typing;
        typing.start();
        while (typing.elapsed() < 1000) {
            QElapsedTimer turn;
            turn.start();
            schedule.userActed();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // A turn the machine held up past the pause is a pause in typing after all.
            if (turn.elapsed() < MainWindowSchedule::userPauseMs)
                QVERIFY(!schedule.windowInParts());
            else
                break;
        }
        QVERIFY(finished.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        std::unique_ptr<MainWindow> window(finished.first().first().value<MainWindow*>());
        QVERIFY(window->isWhole());
        QVERIFY(!schedule.windowInParts());
    }

    // What needs the window makes the rest of it at once, however few parts the pauses allowed,
    // and only once; a held schedule makes no part by itself.
    void finishMakesTheRestAtOnce_data()
    {
        QTest::addColumn<int>("partsBefore");
        QTest::newRow("not begun") << 0;
        QTest::newRow("begun") << 1;
        QTest::newRow("half made") << 7;
    }

    void finishMakesTheRestAtOnce()
    {
        QFETCH(int, partsBefore);
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        int made = 0;
        MainWindowSchedule schedule([&made] {
            ++made;
            return windowInParts();
        });
        QSignalSpy finished(&schedule, &MainWindowSchedule::finished);
        schedule.start();
        // Each turn of the event loop makes one part: the window's making is its first.
        QTRY_VERIFY(partsBefore == 0 || schedule.windowInParts());
        for (int part = 1; part < partsBefore; ++part)
            schedule.windowInParts()->constructNextPart();
        schedule.setHeld(true);
        QTest::qWait(MainWindowSchedule::userPauseMs);
        QVERIFY(finished.isEmpty());

        schedule.finish();
        QCOMPARE(finished.size(), 1);
        std::unique_ptr<MainWindow> window(finished.first().first().value<MainWindow*>());
        QVERIFY(window->isWhole());
        QCOMPARE(made, 1);
        schedule.finish();
        schedule.setHeld(false);
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(made, 1);
    }
};

NUVV_TEST_MAIN(TestMainWindowSchedule)
#include "tst_mainwindowschedule.moc"

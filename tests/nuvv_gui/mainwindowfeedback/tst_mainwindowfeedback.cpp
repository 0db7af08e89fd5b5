/*
 * Plays scripted calls through a simulated engine against a real main window and checks which
 * ended calls open the call quality dialog. One factory, script and window are built before the
 * first test and shared by all of them, so the cleanup after each test has to put the session back
 * to connected and remove any open dialog. Each test drives its calls through one helper, which
 * moves the test clock to give a call its length and reports whether a new dialog appeared.
 */
#include "signedin.h"
#include "support/core/callscript.h"
#include "testmain.h"

#include "bugrpt/callqualityfeedbackdialog.h"
#include "mainwindow/mainwindow.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "util/clock.h"

#include <QPointer>
#include <QSignalSpy>

using NuvvTest::CallScript;

namespace {

const QString me = QStringLiteral("feedback@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString phone = QStringLiteral("+4930123456@talk.zubbapp.example");

} // namespace

class TestMainWindowFeedback : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    CallScript m_script;
    std::unique_ptr<MainWindow> m_window;
    // Never reset, so call ids stay unique across rows and tests: c1, c2 and so on.
    int m_calls = 0;

    talk::MediaEngine* media() const { return m_factory->mediaEngine(); }
    SessionManager* session() const { return m_factory->sessionManager(); }

    // One call placed and ended through the simulated engine, `durationMs` after it was
    // answered (never answered: `answered` false). 1 when a new dialog opened for it, 0
    // when none did, -1 when the call did not run as scripted.
    int endedCall(bool incoming, bool answered, bool paid, qint64 durationMs)
    {
        // A QPointer clears itself when its dialog is deleted. A new dialog that happens to reuse
        // the old address therefore still counts as new.
        const QPointer<CallQualityFeedbackDialog> before = MainWindow::callQualityFeedbackDialog();
        nuvv::sim::CallSpec scripted;
        scripted.id = QStringLiteral("c%1").arg(++m_calls);
        scripted.remoteJid = paid ? phone : anna;
        scripted.incoming = incoming;
        nuvv::ICallInstance* call = m_script.call(scripted);
        nuvv::sim::CallSessionSpec party;
        party.id = scripted.id + QStringLiteral("-party");
        party.jid = scripted.remoteJid + QStringLiteral("/desk");
        party.phone = paid;
        nuvv::ICallSession* added = nuvv::sim::addCallSession(call, party);
        // The media engine is asked by the remote id without the "/desk" resource that the party
        // carries.
        const QString key = scripted.remoteJid;
        if (!QTest::qWaitFor([&] { return media()->callInstance(key) != nullptr; }, 5000))
            return -1;
        if (answered) {
            nuvv::sim::setCallSessionState(added, nuvv::CALL_SESSION_ACTIVE);
            // The instance is looked up afresh on each poll and checked for null before its state
            // is read.
            if (!QTest::qWaitFor([&] { return media()->callInstance(key) && media()->callInstance(key)->isInProgress(); },
                                 5000))
                return -1;
        }
        // A negative length sets the clock back instead: -5000 makes the call end five seconds
        // before it was answered.
        if (durationMs >= 0)
            Clock::advanceForTest(durationMs);
        else
            Clock::setForTest(Clock::nowUtc().addMSecs(durationMs));
        // The clock must move before this, because the call ends here and would otherwise have no
        // length.
        m_script.reset();
        if (!QTest::qWaitFor([this] { return !media()->hasActiveCalls(); }, 5000))
            return -1;
        QCoreApplication::processEvents();
        CallQualityFeedbackDialog* now = MainWindow::callQualityFeedbackDialog();
        return now && (before.isNull() || now != before.data()) ? 1 : 0;
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::resetWorld();
        NuvvTest::setUpCallDevices();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_script = CallScript(NuvvTest::newestEngineSession());
        media()->loadSettings();
        m_window = std::make_unique<MainWindow>(QStringLiteral("en"));
        Clock::setForTest(QDateTime::currentDateTimeUtc());
    }

    void cleanup()
    {
        // Ends a call left running when endedCall gave up early with -1.
        m_script.reset();
        // The "not connected" row and the sign-out test leave another state behind, which would
        // spoil the next test.
        if (session()->sessionState() != SessionManager::Connected)
            session()->setSessionState(SessionManager::Connected);
        if (CallQualityFeedbackDialog* open = MainWindow::callQualityFeedbackDialog())
            open->reject();
        QTRY_VERIFY(!MainWindow::callQualityFeedbackDialog());
    }

    void cleanupTestCase()
    {
        // The window goes first, while the factory's session and media engine still exist.
        m_window.reset();
        m_factory.reset();
        Clock::resetForTest();
    }

    // Five calls of a kind in a row: how many of them open the dialog. The sampling
    // counter starts at random, so five non-paid calls meet one multiple of five.
    void openingRules_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<int>("opened");

        // The first three rows use paid calls of 60 s, so the zero comes from the one flag that
        // differs and not from length or sampling.
        QTest::newRow("not connected") << false << false << true << true << qint64(60000) << 0;
        QTest::newRow("incoming") << true << true << true << true << qint64(60000) << 0;
        QTest::newRow("never answered") << true << false << false << true << qint64(60000) << 0;
        QTest::newRow("paid, 1 s") << true << false << true << true << qint64(1000) << 5;
        // This row and the next pin the limit for non-paid calls: 10000 ms counts, 9999 ms does
        // not. With a counter running 8 to 12, only the call at 10 opens a dialog.
        QTest::newRow("10000 ms") << true << false << true << false << qint64(10000) << 1;
        QTest::newRow("9999 ms") << true << false << true << false << qint64(9999) << 0;
        QTest::newRow("negative") << true << false << true << false << qint64(-5000) << 0;
    }

    void openingRules()
    {
        QFETCH(bool, connected);
        QFETCH(bool, incoming);
        QFETCH(bool, answered);
        QFETCH(bool, paid);
        QFETCH(qint64, durationMs);
        if (!connected)
            session()->setSessionState(SessionManager::LoggedIn);
        int opened = 0;
        for (int i = 0; i < 5; ++i) {
            const int result = endedCall(incoming, answered, paid, durationMs);
            // A -1 must stop the row here, or it would lower the sum and hide a dialog that did
            // open.
            QVERIFY(result >= 0);
            opened += result;
        }
        QTEST(opened, "opened");
        // A newer dialog replaced each older one: one is left at most.
        QTRY_VERIFY(m_window->findChildren<CallQualityFeedbackDialog*>().size() <= 1);
    }

    // The dialog is the main window's, shown, follows the session and closes on sign-out.
    void dialogFollowsTheSession()
    {
        // Paid calls open a dialog every time, so the random sampling start cannot affect this
        // test.
        QCOMPARE(endedCall(false, true, true, 20000), 1);
        QPointer<CallQualityFeedbackDialog> dialog = MainWindow::callQualityFeedbackDialog();
        QCOMPARE(dialog->parentWidget(), m_window.get());
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));

        // The second call must replace the first dialog, and the guarded pointer turns null once
        // that one is deleted.
        QCOMPARE(endedCall(false, true, true, 20000), 1);
        QTRY_VERIFY(!dialog);
        // Now follows the second dialog, known to exist from the result of 1 above, so the last
        // check cannot pass on an already null pointer.
        dialog = MainWindow::callQualityFeedbackDialog();
        session()->setSessionState(SessionManager::LoggedOut);
        QTRY_VERIFY(!dialog);
    }
};

NUVV_TEST_MAIN(TestMainWindowFeedback)
#include "tst_mainwindowfeedback.moc"

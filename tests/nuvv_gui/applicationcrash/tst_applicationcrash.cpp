/*
 * Checks that the watchdog's link to the crash monitor follows sleep and session lock, and that an
 * escaped exception is reported as a crash. Two tests run Breakpad in this process against a
 * FakeMonitor, drive watchers installed on the shared Application, and count the commands
 * received. The third runs a separate program, since that one has to die. Command counts run on
 * from the monitor's creation, so each later step expects the earlier total plus one.
 */
#include "desktop/sessionlockwatcher.h"
#include "desktop/sleepwatcher.h"
#include "shell/application.h"
#include "support/breakpad/fakemonitor.h"
#include "support/gui/fakelogind.h"

#include "breakpad.h"
#include "interprocesshelper.h"

#include "testmain.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TestApplicationCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("ZUBB_TIME_SCALE", "10");
    }

    // The watchdog sleeps with the machine: it says goodbye, which ends the monitor, and
    // waking up starts and connects it again.
    void sleepStopsTheWatchDog()
    {
        FakeMonitor monitor;
        QVERIFY(monitor.isListening());
        Breakpad breakpad;
        breakpad.startWatching();
        QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);

        // No bus connection has this name, so the watcher hears nothing from a real bus and the
        // test emits its signals by hand.
        auto* watcher = new SleepWatcher(QDBusConnection(QStringLiteral("no such bus")));
        static_cast<Application*>(QCoreApplication::instance())->setSleepWatcher(watcher);
        emit watcher->goingToSleep();
        QTRY_COMPARE(monitor.commands(IPCCommand::Exit).size(), 1);
        QCOMPARE(monitor.commands(IPCCommand::Exit).first().integerValue(IPCValue::reason), 0);
        // That something does not happen can only be checked after a fixed wait: the count staying
        // at 1 shows no reconnection during sleep.
        QTest::qWait(300);
        QCOMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);

        emit watcher->wakeUp();
        QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 2);
        breakpad.stopWatching();
    }

    // A locked session rests the watchdog like sleep; a machine that wakes into the locked
    // session leaves it resting until the unlock.
    void lockedSessionRestsTheWatchDog()
    {
        FakeLogind logind;
        QVERIFY(logind.isRegistered());
        FakeMonitor monitor;
        Breakpad breakpad;
        breakpad.startWatching();
        QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);

        auto* application = static_cast<Application*>(QCoreApplication::instance());
        auto* lockWatcher = new SessionLockWatcher(QDBusConnection::sessionBus());
        // The spy is made before the watcher is installed, so a signal sent during installation is
        // not missed.
        QSignalSpy watching(lockWatcher, &SessionLockWatcher::watching);
        application->setSessionLockWatcher(lockWatcher);
        application->setSleepWatcher(new SleepWatcher(QDBusConnection::sessionBus()));
        QVERIFY(watching.wait(NuvvTest::tryTimeoutMs));
        QVERIFY(FakeLogind::rulesInForce(QDBusConnection::sessionBus()));

        QVERIFY(logind.lockRequest(true));
        QTRY_COMPARE(monitor.commands(IPCCommand::Exit).size(), 1);
        QCOMPARE(monitor.commands(IPCCommand::Exit).first().integerValue(IPCValue::reason), 0);
        // A full sleep and wake-up while still locked: the count of 1 below shows that waking
        // alone does not reconnect.
        QVERIFY(logind.prepareForSleep(true));
        QVERIFY(logind.prepareForSleep(false));
        QTest::qWait(500);
        QCOMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);

        QVERIFY(logind.lockRequest(false));
        QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 2);
        breakpad.stopWatching();
        // The second Exit comes from stopWatching(); the first came from the lock.
        QTRY_COMPARE(monitor.commands(IPCCommand::Exit).size(), 2);
        // The application outlives this test, so both watchers are taken off it before the next
        // test runs.
        application->setSessionLockWatcher(nullptr);
        application->setSleepWatcher(nullptr);
    }

    void exceptionFromAnEventHandlerIsReported()
    {
        FakeMonitor monitor;
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(THROW_HELPER), {});
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        // After a crash exit QProcess gives the signal number here on Unix. An uncaught exception
        // would by default abort with SIGABRT, so SIGSEGV shows that the exception was handled
        // differently.
        QCOMPARE(helper.exitCode(), int(SIGSEGV));
        QTRY_COMPARE(monitor.commands(IPCCommand::Crash).size(), 1);
        QCOMPARE(monitor.commands(IPCCommand::Crash).first().integerValue(IPCValue::crashType),
                 qint64(Breakpad::Exception));
    }
};

// The instance is created as an Application, which the static_casts in the tests rely on.
NUVV_TEST_MAIN_IMPL(Application, TestApplicationCrash)
#include "tst_applicationcrash.moc"

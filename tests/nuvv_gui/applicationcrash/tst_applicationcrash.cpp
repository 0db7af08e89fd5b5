#include "fakemonitor.h"
#include "widgets/application.h"
#include "widgets/sleepwatcher.h"

#include "breakpad.h"
#include "interprocesshelper.h"

#include "testmain.h"

#include <QDBusConnection>
#include <QProcess>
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

        auto* watcher = new SleepWatcher(QDBusConnection(QStringLiteral("no such bus")));
        static_cast<Application*>(QCoreApplication::instance())->setSleepWatcher(watcher);
        emit watcher->goingToSleep();
        QTRY_COMPARE(monitor.commands(IPCCommand::Exit).size(), 1);
        QCOMPARE(monitor.commands(IPCCommand::Exit).first().integerValue(IPCValue::reason), 0);
        QTest::qWait(300);
        QCOMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 1);

        emit watcher->wakeUp();
        QTRY_COMPARE(monitor.commands(IPCCommand::ClientConnected).size(), 2);
        breakpad.stopWatching();
    }

    void exceptionFromAnEventHandlerIsReported()
    {
        FakeMonitor monitor;
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(THROW_HELPER), {});
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        QCOMPARE(helper.exitCode(), int(SIGSEGV));
        QTRY_COMPARE(monitor.commands(IPCCommand::Crash).size(), 1);
        QCOMPARE(monitor.commands(IPCCommand::Crash).first().integerValue(IPCValue::crashType),
                 qint64(Breakpad::Exception));
    }
};

NUVV_TEST_MAIN_IMPL(Application, TestApplicationCrash)
#include "tst_applicationcrash.moc"

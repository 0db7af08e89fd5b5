#include "testmain.h"

#include "runningprocess.h"
#include "screenshots.h"
#include "support/monitor/keptreport.h"
#include "support/monitor/monitorroad.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

const QString password = QStringLiteral("alice-demo");

// The ids of the clients the monitor started, in order, from its log.
QList<qint64> startedClients(const QByteArray& log)
{
    QList<qint64> pids;
    static const QRegularExpression started(QStringLiteral("Application started successful: (\\d+)"));
    auto matches = started.globalMatch(QString::fromUtf8(log));
    while (matches.hasNext())
        pids << matches.next().captured(1).toLongLong();
    return pids;
}

namespace RunningProcess = NuvvTest::RunningProcess;

} // namespace

// The built client's freeze and crash road with the built monitor under Xvfb, over HTTPS:
// the developer's freeze chord brings the freeze dialog, whose Wait keeps the client and
// whose count-down orders a crash that is reported without a crash dialog; Finish starts
// the client again with the monitor's arguments, a crash of that one brings the crash
// dialog, and Restart and Finish start a third, whose end ends the monitor with exit code 0.
class TestMonitorFreeze : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // The monitor and the clients it starts are detached; as their subreaper the suite
        // still learns how the monitor ends.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        QVERIFY(m_road.start(m_folder.path()));
        m_expected.secrets = {password.toUtf8()};
        m_expected.dumpFolder = m_road.dataFolder() + QStringLiteral("/win_dumps");
    }

    void freezeThenCrashThenQuit()
    {
        QProcess client;
        m_road.startClient(client, {QStringLiteral("-hiddenGems")});
        QVERIFY(client.waitForStarted());
        const QString mainWindow = m_road.signIn(QStringLiteral("alice"), password);
        QVERIFY2(!mainWindow.isEmpty(), "no main window");
        QTRY_VERIFY_WITH_TIMEOUT(m_road.monitorLog().contains("New connection"), 30000);
        QTest::qWait(3000);

        // The GUI thread stops for good: after its minute of silence the freeze dialog shows.
        QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow}));
        QVERIFY(XTools::keys({QStringLiteral("ctrl+shift+alt+r")}));
        QString dialog = MonitorRoad::reportDialog(client.processId(), 60000);
        QVERIFY2(!dialog.isEmpty(), "no freeze dialog");
        const qint64 monitorPid = MonitorRoad::windowPid(dialog);
        QTest::qWait(500);
        const QString screens = NuvvTest::screenshotFolder();
        QImage picture = RunningClient::picture(dialog, QDir(screens).filePath(QStringLiteral("run-freeze-dialog.png")));
        QRect restart = MonitorRoad::greenButton(picture);
        QVERIFY(!restart.isEmpty());
        const QPoint wait = MonitorRoad::greyButtonAfter(picture, restart);
        QVERIFY(wait.x() >= 0);

        // Wait: the dialog goes, the client stays; the freeze goes on and the dialog comes back.
        QVERIFY(RunningClient::clickAt(dialog, wait));
        QTRY_VERIFY_WITH_TIMEOUT(MonitorRoad::reportDialog(client.processId(), 0).isEmpty(), 10000);
        QCOMPARE(client.state(), QProcess::Running);
        // The minute of silence after Wait follows the time scale too: twelve seconds.
        dialog = MonitorRoad::reportDialog(client.processId(), 30000);
        QVERIFY2(!dialog.isEmpty(), "the freeze dialog did not come back");
        QCOMPARE(client.state(), QProcess::Running);
        const int feedReadings = m_road.monitorLog().count("Update feed answered");

        // Left alone, the count-down decides for a restart: the monitor orders the frozen
        // client to crash, and that crash goes up without a dialog of its own.
        QVERIFY(client.waitForFinished(120000));
        QCOMPARE(client.exitStatus(), QProcess::CrashExit);
        QTRY_VERIFY_WITH_TIMEOUT(m_road.monitorLog().contains("200 \"OK\""), 60000);
        QVERIFY(m_road.monitorLog().contains("Crash of type 1"));
        QCOMPARE(m_road.monitorLog().count("Update feed answered"), feedReadings);
        QCOMPARE(m_road.reports().size(), 1);
        checkReport(0, "Breakpad::testFreeze1", false);
        if (QTest::currentTestFailed())
            return;

        // Finish starts the client with the monitor's program and logs folder, the client it
        // replaces, and an empty argument; it joins the same monitor.
        const int connections = m_road.monitorLog().count("New connection");
        QTest::qWait(500);
        picture = RunningClient::picture(dialog, QDir(screens).filePath(QStringLiteral("run-freeze-sent.png")));
        QVERIFY(RunningClient::clickAt(dialog, MonitorRoad::greenButton(picture).center()));
        QTRY_COMPARE_WITH_TIMEOUT(startedClients(m_road.monitorLog()).size(), 1, 30000);
        const qint64 second = startedClients(m_road.monitorLog()).first();
        const QStringList arguments = RunningProcess::commandLine(second);
        QCOMPARE(arguments.size(), 6);
        QCOMPARE(QFileInfo(arguments.at(1)).fileName(), QStringLiteral("ZubbAppBetaMonitor"));
        QCOMPARE(arguments.at(2), m_road.logsFolder());
        QCOMPARE(arguments.at(3), QStringLiteral("-restart"));
        QVERIFY(arguments.at(4).toLongLong() > 0);
        QCOMPARE(arguments.at(5), QString());
        QTRY_VERIFY_WITH_TIMEOUT(m_road.monitorLog().count("New connection") > connections, 60000);
        QVERIFY(MonitorRoad::isRunning(monitorPid));
        QCOMPARE(m_road.monitorLog().count("Session started:"), 1);

        // A crash of that client brings the crash dialog with the link to the other version.
        QTRY_VERIFY_WITH_TIMEOUT(!RunningClient::visibleWindow(QStringLiteral("ZubbAppBeta")).isEmpty(), 60000);
        QTest::qWait(3000);
        QCOMPARE(::kill(pid_t(second), SIGSEGV), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!RunningProcess::runs(second), 30000);
        dialog = MonitorRoad::reportDialog(second, 30000);
        QVERIFY2(!dialog.isEmpty(), "no crash dialog");
        QTRY_VERIFY_WITH_TIMEOUT(m_road.monitorLog().count("Update feed answered") > feedReadings, 30000);
        QTest::qWait(500);
        picture = RunningClient::picture(dialog, QDir(screens).filePath(QStringLiteral("run-crash-dialog-link.png")));
        restart = MonitorRoad::greenButton(picture);
        QVERIFY(!restart.isEmpty());
        QVERIFY(MonitorRoad::showsVersionLink(picture, restart));

        // Restart, then Finish once the report is in: the third client.
        QVERIFY(RunningClient::clickAt(dialog, restart.center()));
        QTRY_COMPARE_WITH_TIMEOUT(m_road.monitorLog().count("200 \"OK\""), 2, 60000);
        QCOMPARE(m_road.reports().size(), 2);
        checkReport(1, QByteArray(), true);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(500);
        picture = RunningClient::picture(dialog, QDir(screens).filePath(QStringLiteral("run-crash-sent-restart.png")));
        const int connectionsBeforeThird = m_road.monitorLog().count("New connection");
        QVERIFY(RunningClient::clickAt(dialog, MonitorRoad::greenButton(picture).center()));
        QTRY_COMPARE_WITH_TIMEOUT(startedClients(m_road.monitorLog()).size(), 2, 30000);
        const qint64 third = startedClients(m_road.monitorLog()).last();
        // The same arguments, naming the client it replaces.
        QStringList thirdArguments = arguments;
        thirdArguments[4] = QString::number(second);
        QCOMPARE(RunningProcess::commandLine(third).mid(1), thirdArguments.mid(1));
        QTRY_VERIFY_WITH_TIMEOUT(m_road.monitorLog().count("New connection") > connectionsBeforeThird, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!RunningClient::visibleWindow(QStringLiteral("ZubbAppBeta")).isEmpty(), 60000);
        QTest::qWait(2000);

        // The third client quits: so does the monitor.
        QVERIFY(m_road.quitClient());
        QTRY_VERIFY_WITH_TIMEOUT(!RunningProcess::runs(third), 30000);
        int monitorStatus = -1;
        bool reaped = false;
        QTRY_VERIFY_WITH_TIMEOUT(
            reaped || (reaped = ::waitpid(pid_t(monitorPid), &monitorStatus, WNOHANG) == pid_t(monitorPid)), 30000);
        QVERIFY(WIFEXITED(monitorStatus));
        QCOMPARE(WEXITSTATUS(monitorStatus), 0);
        QVERIFY(m_road.monitorLog().contains("Session finished:"));
        KeptReport::checkSecrets({{QStringLiteral("monitor log"), m_road.monitorLog()}}, m_expected);
    }

    void cleanupTestCase()
    {
        // What the monitor started is no child the suite waits for.
        for (const qint64 pid : startedClients(m_road.monitorLog())) {
            if (RunningProcess::runs(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
        m_road.service.stop();
    }

private:
    void checkReport(int index, const QByteArray& traceLine, bool rotatedLogs)
    {
        KeptReport::Expected expected = m_expected;
        expected.signal = "SIGSEGV";
        expected.traceLine = traceLine;
        expected.rotatedLogs = rotatedLogs;
        expected.tokenDigests = m_road.tokenDigests();
        QVERIFY(!expected.tokenDigests.isEmpty());
        KeptReport::check(m_road.reports().at(index), expected);
    }

    QTemporaryDir m_folder;
    MonitorRoad m_road;
    KeptReport::Expected m_expected;
};

NUVV_TEST_GUILESS_MAIN(TestMonitorFreeze)
#include "tst_monitorfreeze.moc"

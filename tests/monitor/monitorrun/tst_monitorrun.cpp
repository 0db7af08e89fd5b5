#include "testmain.h"

#include "screenshots.h"
#include "support/monitor/keptreport.h"
#include "support/monitor/monitorroad.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

// The built client and the built monitor beside it against zubb-dev-service over HTTPS,
// under Xvfb: the client's crash reaches the monitor, whose dialog restarts the client once
// the report is uploaded.
class TestMonitorRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(m_road.start(m_folder.path()));
    }

    void crashIsReportedAndTheClientRestarted()
    {
        QProcess client;
        m_road.startClient(client, {});
        QVERIFY(client.waitForStarted());
        QVERIFY(!XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty());
        // The client's watchdog started the monitor beside it, with the logs folder.
        QTRY_VERIFY_WITH_TIMEOUT(m_road.monitorLog().contains("New connection"), 30000);

        ::kill(pid_t(client.processId()), SIGSEGV);
        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.exitStatus(), QProcess::CrashExit);

        const QString dialog = MonitorRoad::reportDialog(client.processId(), 30000);
        QVERIFY2(!dialog.isEmpty(), "no report dialog");
        const QString picture = QDir(NuvvTest::screenshotFolder()).filePath(QStringLiteral("run-report-dialog.png"));
        QVERIFY(XTools::run(QStringLiteral("import"), {QStringLiteral("-window"), dialog, picture}));

        // Left alone, the count-down decides for a restart; the report goes up meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(!m_road.reports().isEmpty(), 120000);
        // The upload's answer, logged as it comes, turns the dialog to its thank-you page,
        // where Return finishes.
        QTRY_VERIFY_WITH_TIMEOUT(m_road.monitorLog().contains("200 \"OK\""), 30000);
        QVERIFY(XTools::run(QStringLiteral("import"), {QStringLiteral("-window"), dialog,
            QDir(NuvvTest::screenshotFolder()).filePath(QStringLiteral("run-report-sent.png"))}));
        QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog}));
        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

        // Finish restarted the client, which joined the same monitor.
        QVERIFY(!XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(m_road.monitorLog().contains("Application started successful:"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_road.monitorLog().count("New connection") >= 3, 30000);

        // The restarted client quits: so does the monitor.
        QVERIFY(m_road.quitClient());
        QTRY_VERIFY_WITH_TIMEOUT(m_road.monitorLog().contains("Session finished:"), 30000);

        // Nobody signed in: the report is the anonymous one of a first run.
        QCOMPARE(m_road.reports().size(), 1);
        KeptReport::Expected expected;
        expected.signal = "SIGSEGV";
        expected.dumpFolder = m_road.dataFolder() + QStringLiteral("/win_dumps");
        KeptReport::check(m_road.reports().first(), expected);
    }

    void cleanupTestCase()
    {
        m_road.service.stop();
    }

private:
    QTemporaryDir m_folder;
    MonitorRoad m_road;
};

NUVV_TEST_MAIN(TestMonitorRun)
#include "tst_monitorrun.moc"

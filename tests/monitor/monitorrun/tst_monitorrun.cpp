#include "testmain.h"

#include "devserviceprocess.h"
#include "../../nuvv_gui/clientprofile.h"
#include "../../nuvv_gui/xtools.h"
#include "screenshots.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file the development service kept of the crash reports it received.
QStringList reportFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

// The built client and the built monitor beside it against zubb-dev-service, under Xvfb:
// the client's crash reaches the monitor, whose dialog restarts the client once the report
// is uploaded.
class TestMonitorRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_data = m_folder.filePath(QStringLiteral("service"));
        QVERIFY(m_service.start({QStringLiteral("--data"), m_data, QStringLiteral("--port"), QStringLiteral("0")}));
        m_environment = NuvvTest::clientProfile(QProcessEnvironment::systemEnvironment(),
                                                m_folder.filePath(QStringLiteral("client")));
        m_environment.insert(QStringLiteral("ZUBB_SERVICE_URL"), m_service.origin().toString());
        m_environment.insert(QStringLiteral("ZUBB_ENGINE_SOCKET"),
                             m_service.started().value(QStringLiteral("socket")).toString());
        // The dialog's five-minute count-down takes thirty seconds.
        m_environment.insert(QStringLiteral("ZUBB_TIME_SCALE"), QStringLiteral("10"));
        m_monitorLog = m_environment.value(QStringLiteral("XDG_DATA_HOME"))
            + QStringLiteral("/ZubbApp/ZubbAppBeta/logs/zubbappbeta_monitor_log.log");
    }

    void crashIsReportedAndTheClientRestarted()
    {
        QProcess client;
        client.setProcessEnvironment(m_environment);
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        QVERIFY(client.waitForStarted());
        QVERIFY(!XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty());
        // The client's watchdog started the monitor beside it, with the logs folder.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(m_monitorLog).contains("New connection"), 30000);

        ::kill(pid_t(client.processId()), SIGSEGV);
        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.exitStatus(), QProcess::CrashExit);

        const QString dialog = XTools::findWindow(QStringLiteral("ZubbAppBeta"));
        QVERIFY2(!dialog.isEmpty(), "no report dialog");
        const QString picture = QDir(NuvvTest::screenshotFolder()).filePath(QStringLiteral("run-report-dialog.png"));
        QVERIFY(XTools::run(QStringLiteral("import"), {QStringLiteral("-window"), dialog, picture}));

        // Left alone, the count-down decides for a restart; the report goes up meanwhile.
        const QString reports = QDir(m_data).filePath(QStringLiteral("crash-reports"));
        QTRY_VERIFY_WITH_TIMEOUT(!reportFiles(reports).isEmpty(), 90000);
        // The upload's answer, logged as it comes, turns the dialog to its thank-you page,
        // where Return finishes.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(m_monitorLog).contains("200 \"OK\""), 30000);
        QVERIFY(XTools::run(QStringLiteral("import"), {QStringLiteral("-window"), dialog,
            QDir(NuvvTest::screenshotFolder()).filePath(QStringLiteral("run-report-sent.png"))}));
        QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog}));
        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

        // Finish restarted the client, which joined the same monitor.
        QVERIFY(!XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(readAll(m_monitorLog).contains("Application started successful:"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(m_monitorLog).count("New connection") >= 3, 30000);

        // The restarted client quits: so does the monitor.
        QProcess quit;
        quit.setProcessEnvironment(m_environment);
        quit.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), {QStringLiteral("/quit")});
        QVERIFY(quit.waitForFinished(30000));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(m_monitorLog).contains("Session finished:"), 30000);

        const QByteArray log = readAll(m_monitorLog);
        QVERIFY(!log.contains("alice-demo"));
    }

private:
    QTemporaryDir m_folder;
    QString m_data;
    DevServiceProcess m_service;
    QProcessEnvironment m_environment;
    QString m_monitorLog;
};

NUVV_TEST_MAIN(TestMonitorRun)
#include "tst_monitorrun.moc"

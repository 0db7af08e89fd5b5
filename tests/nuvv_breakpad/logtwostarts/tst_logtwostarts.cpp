#include "testmain.h"

#include "support/breakpad/logfiles.h"

#include <QProcess>
#include <QTemporaryDir>

// The built client started twice on one profile: the second start packs what the
// first one wrote.
class TestLogTwoStarts : public QObject
{
    Q_OBJECT

private slots:
    void secondStartArchivesTheFirstRunsLogs()
    {
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = profile.filePath(QString::fromLatin1(variable).toLower());
            QVERIFY(QDir().mkpath(folder));
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(QString::fromLatin1(variable), folder);
        }
        // Nobody answers there: the client waits at its sign-in page.
        environment.insert(QStringLiteral("ZUBB_SERVICE_URL"), QStringLiteral("http://127.0.0.1:9"));
        const QDir logs(environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/ZubbApp/ZubbAppBeta/logs"));
        const QString trace = logs.filePath(QStringLiteral("zubbappbeta_trace_log.log"));
        const QString backend = logs.filePath(QStringLiteral("zubbappbeta_backend_log.log"));

        QVERIFY(runUntil(environment, [&] { return QFileInfo(trace).size() > 0; }));
        const QByteArray firstTrace = LogFiles::decrypt(trace);
        QVERIFY(firstTrace.contains("Application version:"));
        const QByteArray firstBackend = LogFiles::decrypt(backend);
        QVERIFY(!QFileInfo::exists(logs.filePath(QStringLiteral("zubbappbeta_logs_1.7z"))));

        const QString archive = logs.filePath(QStringLiteral("zubbappbeta_logs_1.7z"));
        QVERIFY(runUntil(environment, [&] {
            return QFileInfo::exists(archive) && logs.entryList({QStringLiteral("*.rot")}, QDir::Files).isEmpty();
        }));
        const QMap<QString, QByteArray> entries = LogFiles::archiveEntries(archive);
        QCOMPARE(entries.value(QStringLiteral("zubbappbeta_trace_log.log")), firstTrace);
        QCOMPARE(entries.value(QStringLiteral("zubbappbeta_backend_log.log")), firstBackend);
        QVERIFY(!LogFiles::decrypt(trace).contains(firstTrace.left(200)));
    }

private:
    // Starts the client, waits for `ready`, then ends it as a second start with "/quit" does.
    bool runUntil(const QProcessEnvironment& environment, const std::function<bool()>& ready)
    {
        QProcess client;
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        if (!client.waitForStarted())
            return false;
        const bool reached = QTest::qWaitFor(ready, 60000);
        // Its first seconds logged: the settings loaded, the engine's logs opened.
        QTest::qWait(2000);
        QProcess quit;
        quit.setProcessEnvironment(environment);
        quit.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), {QStringLiteral("/quit")});
        quit.waitForFinished(30000);
        if (!client.waitForFinished(30000)) {
            client.kill();
            client.waitForFinished();
            return false;
        }
        return reached && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }
};

NUVV_TEST_GUILESS_MAIN(TestLogTwoStarts)
#include "tst_logtwostarts.moc"

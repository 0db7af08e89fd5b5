#include "testmain.h"

#include "support/breakpad/logfiles.h"
#include "support/gui/clientprofile.h"

#include <QProcess>
#include <QTemporaryDir>

// The built client started twice on one profile: the second start packs what the
// first one wrote.
class TestLogTwoStarts : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_profile = std::make_unique<QTemporaryDir>();
        QVERIFY(m_profile->isValid());
        m_environment = NuvvTest::offlineClientProfile(m_profile->path());
    }

    void secondStartArchivesTheFirstRunsLogs()
    {
        const QDir logs = logsFolder();
        const QString trace = logs.filePath(QStringLiteral("zubbappbeta_trace_log.log"));
        const QString backend = logs.filePath(QStringLiteral("zubbappbeta_backend_log.log"));

        QVERIFY(runUntil(m_environment, [&] { return QFileInfo(trace).size() > 0; }));
        const QByteArray firstTrace = LogFiles::decrypt(trace);
        QVERIFY(firstTrace.contains("Application version:"));
        const QByteArray firstBackend = LogFiles::decrypt(backend);
        QVERIFY(!QFileInfo::exists(logs.filePath(QStringLiteral("zubbappbeta_logs_1.7z"))));

        const QString archive = logs.filePath(QStringLiteral("zubbappbeta_logs_1.7z"));
        QVERIFY(runUntil(m_environment, [&] {
            return QFileInfo::exists(archive) && logs.entryList({QStringLiteral("*.rot")}, QDir::Files).isEmpty();
        }));
        const QMap<QString, QByteArray> entries = LogFiles::archiveEntries(archive);
        QCOMPARE(entries.value(QStringLiteral("zubbappbeta_trace_log.log")), firstTrace);
        QCOMPARE(entries.value(QStringLiteral("zubbappbeta_backend_log.log")), firstBackend);
        QVERIFY(!LogFiles::decrypt(trace).contains(firstTrace.left(200)));
    }

    // A quit while the start packs a long log of the run before ends at once: the rest is
    // left for the next start, which packs it.
    void quitWhilePackingALongLog()
    {
        QVERIFY(QDir().mkpath(logsFolder().path()));
        const QString trace = logsFolder().filePath(QStringLiteral("zubbappbeta_trace_log.log"));
        const QByteArray firstLine = LogFiles::longLogLine(0);
        const qint64 size = LogFiles::writeLongLog(trace, 96 * 1024 * 1024);
        QVERIFY(size > 0);
        // Packing this takes far longer than the bound the quit gets.
        const QString moved = logsFolder().filePath(QStringLiteral("zubbappbeta_trace_log.rot"));
        QVERIFY(runUntil(m_environment, [&] { return QFileInfo::exists(moved); }, 20000));

        QVERIFY(runUntil(m_environment, [&] {
            return !QFileInfo::exists(moved) && QFileInfo::exists(logsFolder().filePath(QStringLiteral("zubbappbeta_logs_1.7z")));
        }));
        // Archive 1 unless the first run found the time to pack it after all.
        QByteArray packed;
        for (int n = 1; n <= 2 && !packed.startsWith(firstLine); ++n) {
            const QString archive = logsFolder().filePath(QStringLiteral("zubbappbeta_logs_%1.7z").arg(n));
            if (QFileInfo::exists(archive))
                packed = LogFiles::archiveEntries(archive).value(QStringLiteral("zubbappbeta_trace_log.log"));
        }
        QVERIFY(packed.startsWith(firstLine));
        QCOMPARE(packed.size(), size);
    }

private:
    QDir logsFolder() const
    {
        return QDir(m_environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/ZubbApp/ZubbAppBeta/logs"));
    }

    // Starts the client, waits for `ready`, then ends it as a second start with "/quit"
    // does; false also when it has not ended `exitWithinMs` after that.
    bool runUntil(const QProcessEnvironment& environment, const std::function<bool()>& ready, int exitWithinMs = 30000)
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
        if (!client.waitForFinished(exitWithinMs)) {
            client.kill();
            client.waitForFinished();
            return false;
        }
        return reached && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }

    std::unique_ptr<QTemporaryDir> m_profile;
    QProcessEnvironment m_environment;
};

NUVV_TEST_GUILESS_MAIN(TestLogTwoStarts)
#include "tst_logtwostarts.moc"

#include "sleepprocess.h"
#include "support/gui/clientprofile.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

namespace {

// The folders a reset removes, under the client's data root, each with a file of the
// previous session that the client's own start leaves alone (the logs folder keeps
// archives).
const QList<QPair<QString, QString>> resetFiles{{"cache", "history.sqlite"},
                                                {"logs", "zubbappbeta_logs_3.7z"},
                                                {"win_dumps", "previous.dmp"},
                                                {"update", "installer.run"}};

} // namespace

// The start that Reset asks for, "-restart <old pid> -cleanup", removes the client's
// caches, logs, dumps and downloaded updates only once the process it replaces has
// ended, and then starts the client.
class TestRunReset : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_profile = std::make_unique<QTemporaryDir>();
        QVERIFY(m_profile->isValid());
        m_environment = NuvvTest::offlineClientProfile(m_profile->path());
        for (const auto& [folder, name] : resetFiles) {
            QVERIFY(QDir().mkpath(dataRoot().filePath(folder)));
            QFile file(dataRoot().filePath(folder + QLatin1Char('/') + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("of the previous session");
        }
    }

    void cleanupAfterTheOldClientHasEnded()
    {
        const std::unique_ptr<QProcess> old = start({});
        QVERIFY(QTest::qWaitFor([&] { return instanceHolders().contains(old->processId()); }, 60000));
        const std::unique_ptr<QProcess> restarted =
            start({QStringLiteral("-restart"), QString::number(old->processId()), QStringLiteral("-cleanup")});
        // While the old client runs, the restart waits and removes nothing.
        QTest::qWait(3000);
        QCOMPARE(restarted->state(), QProcess::Running);
        QCOMPARE(remainingFiles(), resetFiles.size());
        QVERIFY(!instanceHolders().contains(restarted->processId()));

        QVERIFY(quitRunningClient());
        QVERIFY(old->waitForFinished(20000));
        QCOMPARE(old->exitCode(), 0);
        QVERIFY(QTest::qWaitFor([&] { return instanceHolders().contains(restarted->processId()); }, 60000));
        QCOMPARE(remainingFiles(), 0);
        QVERIFY(quitRunningClient());
        QVERIFY(restarted->waitForFinished(20000));
        QCOMPARE(restarted->exitCode(), 0);
    }

    void cleanupStopsWhileTheOldProcessRuns_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("named by -restart") << true;
        // A clean-up start of its own, as the monitor's reset made one: the running client is
        // the one it replaces.
        QTest::newRow("the running client, no pid") << false;
    }

    // An old process that does not end: the restart removes nothing, starts no client, and
    // says so in a message box, which stays until the user closes it.
    void cleanupStopsWhileTheOldProcessRuns()
    {
        QFETCH(bool, named);
        std::unique_ptr<QProcess> old = named ? NuvvTest::startSleep(QStringLiteral("120")) : start({});
        QVERIFY(old);
        if (!named)
            QVERIFY(QTest::qWaitFor([&] { return instanceHolders().contains(old->processId()); }, 60000));
        const qint64 oldPid = old->processId();
        const QStringList arguments = named ? QStringList{QStringLiteral("-restart"), QString::number(oldPid),
                                                          QStringLiteral("-cleanup")}
                                            : QStringList{QStringLiteral("-cleanup")};
        const std::unique_ptr<QProcess> restarted = start(arguments);
        QByteArray said;
        const bool refused = QTest::qWaitFor(
            [&] {
                said += restarted->readAllStandardError();
                return said.contains("has not ended: nothing was reset");
            },
            90000);
        QVERIFY2(refused, said.constData());
        QVERIFY(said.contains("The previous process " + QByteArray::number(oldPid)));
        QCOMPARE(remainingFiles(), resetFiles.size());
        // The box holds the start until it is closed; no client of its own meanwhile.
        QCOMPARE(restarted->state(), QProcess::Running);
        const QSet<qint64> holders = instanceHolders();
        QVERIFY(!holders.contains(restarted->processId()));
        restarted->terminate();
        QVERIFY(restarted->waitForFinished(20000));
        if (named) {
            old->kill();
            old->waitForFinished();
        } else {
            QVERIFY(quitRunningClient());
            QVERIFY(old->waitForFinished(20000));
        }
        QCOMPARE(remainingFiles(), resetFiles.size());
    }

    void cleanup()
    {
        // A client a failed test left running.
        if (!instanceHolders().isEmpty())
            quitRunningClient();
    }

private:
    QDir dataRoot() const
    {
        return QDir(m_environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/ZubbApp/ZubbAppBeta"));
    }

    int remainingFiles() const
    {
        int remaining = 0;
        for (const auto& [folder, name] : resetFiles)
            remaining += QFileInfo::exists(dataRoot().filePath(folder + QLatin1Char('/') + name)) ? 1 : 0;
        return remaining;
    }

    // The processes that hold a single-instance lock in the profile's runtime folder.
    QSet<qint64> instanceHolders() const
    {
        const QDir runtime(m_environment.value(QStringLiteral("XDG_RUNTIME_DIR")));
        QSet<qint64> holders;
        for (const QString& name : runtime.entryList({QStringLiteral("*.lock")}, QDir::Files)) {
            QLockFile lock(runtime.filePath(name));
            qint64 pid = 0;
            QString host;
            QString application;
            if (lock.getLockInfo(&pid, &host, &application))
                holders.insert(pid);
        }
        return holders;
    }

    std::unique_ptr<QProcess> start(const QStringList& arguments) const
    {
        auto client = std::make_unique<QProcess>();
        client->setProcessEnvironment(m_environment);
        client->start(QStringLiteral(ZUBB_CLIENT_PROGRAM), arguments);
        return client;
    }

    // "/quit" handed to the running client, as a second start hands it.
    bool quitRunningClient() const
    {
        const std::unique_ptr<QProcess> quit = start({QStringLiteral("/quit")});
        // The script gives the client its own time to end; a busy machine may add to it.
        return quit->waitForFinished(120000) && quit->exitCode() == 0;
    }

    std::unique_ptr<QTemporaryDir> m_profile;
    QProcessEnvironment m_environment;
};

NUVV_TEST_GUILESS_MAIN(TestRunReset)
#include "tst_runreset.moc"

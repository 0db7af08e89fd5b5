/*
 * Measures how long the development service takes to start on a store it wrote before, and how
 * much memory that needs. Each row fills a fresh store through a first process, stops it, adds up
 * the file sizes and starts a second process on the same data. The figures are printed and not
 * compared with a limit; the test fails only when a step does not succeed.
 */
#include "peakmemory.h"
#include "support/devservice/devserviceprocess.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using NuvvTest::EngineAccount;

namespace {

const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString password = QStringLiteral("Pa55-restore");
// Each message near the longest item the engine takes.
constexpr int messageLength = 900 * 1000;

} // namespace

// The zubb-dev-service starting again on a store of its own writing: its start time and
// peak memory against the size of the store, which is mostly one account's long messages
// to itself.
class TestDevRestoreBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void startAgainstStoreSize_data()
    {
        QTest::addColumn<int>("messages");
        QTest::newRow("20 messages") << 20;
        QTest::newRow("80 messages") << 80;
        QTest::newRow("200 messages") << 200;
    }

    void startAgainstStoreSize()
    {
        QFETCH(int, messages);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        DevServiceProcess service;
        QVERIFY(service.startWithWorld(folder.path(), QJsonArray{QJsonObject{{"jid", bob}, {"password", password}}}));
        const QString socket = QDir(folder.path()).filePath(QStringLiteral("engine.socket"));
        // Set before the session is created, since the engine client finds its service through
        // this variable.
        qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(socket));
        {
            // The inner block ends the session before the variable is cleared and the service
            // stopped.
            EngineAccount session;
            QCOMPARE(session.signIn(bob, password), int(nuvv::NUVV_TALK_ERROR_NONE));
            NuvvTest::EngineRoundTrip trip(session.talk());
            for (int i = 0; i < messages; ++i) {
                // The fill letter follows the index: message 0 is all "a", 25 all "z" and 26 "a"
                // again.
                session.sendText(bob, QStringLiteral("long-%1").arg(i), QString(messageLength, QLatin1Char('a' + i % 26)));
                // Each message makes its round trip before the next is sent, so none is still
                // under way at the stop.
                QVERIFY(QTest::qWaitFor([&trip] { return trip.pass(); }, 60000));
            }
        }
        qunsetenv("ZUBB_ENGINE_SOCKET");
        service.stop();
        const QString data = QDir(folder.path()).filePath(QStringLiteral("data"));
        qint64 storeBytes = 0;
        for (const QFileInfo& file : QDir(data).entryInfoList(QDir::Files))
            storeBytes += file.size();

        // A new process, so its peak holds nothing of the memory used for writing the store.
        DevServiceProcess again;
        QElapsedTimer started;
        started.start();
        QVERIFY(again.start({QStringLiteral("--data"), data, QStringLiteral("--engine-socket"), socket}));
        const qint64 startMs = started.elapsed();
        // Both figures are read while the process still runs, before stop().
        const qint64 peakKib = NuvvTest::PeakMemory::kib(again.processId());
        const qint64 residentKib = NuvvTest::PeakMemory::residentKib(again.processId());
        again.stop();
        qInfo("a store of %.1f MiB (%d messages of %d characters): started in %lld ms, peak resident memory %.1f MiB, "
              "%.1f MiB once started",
              storeBytes / 1048576.0, messages, messageLength, startMs, peakKib / 1024.0, residentKib / 1024.0);
    }
};

NUVV_TEST_GUILESS_MAIN(TestDevRestoreBenchmark)
#include "tst_devrestorebenchmark.moc"

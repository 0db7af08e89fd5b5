#include "testmain.h"

#include "../xtools.h"
#include "peakmemory.h"

#include <QElapsedTimer>

// How long ZubbAppBeta takes from its start to a shown login window, and what memory it
// holds then. Prints the figures; fails only when the window never comes.
class TestStartupBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void startToLoginWindow()
    {
        const int runs = 3;
        for (int run = 0; run < runs; ++run) {
            QProcess client;
            client.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            QElapsedTimer elapsed;
            elapsed.start();
            client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
            QVERIFY(client.waitForStarted());
            QVERIFY(!XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty());
            const qint64 ms = elapsed.elapsed();
            const qint64 peakKb = NuvvTest::PeakMemory::kib(client.processId());
            qInfo("start to login window: %lld ms, peak resident memory %lld KiB", ms, peakKb);
            client.terminate();
            QVERIFY(client.waitForFinished(30000));
            QCOMPARE(client.exitCode(), 4);
        }
    }
};

NUVV_TEST_GUILESS_MAIN(TestStartupBenchmark)
#include "tst_startupbenchmark.moc"

#include "testmain.h"

#include "../xtools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

namespace {

// The peak resident memory of a running process, in kB; -1 when unknown.
qint64 peakResidentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression peak(QStringLiteral("^VmHWM:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = peak.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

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
            const qint64 peakKb = peakResidentKb(client.processId());
            qInfo("start to login window: %lld ms, peak resident memory %lld kB", ms, peakKb);
            client.terminate();
            QVERIFY(client.waitForFinished(30000));
            QCOMPARE(client.exitCode(), 4);
        }
    }
};

NUVV_TEST_GUILESS_MAIN(TestStartupBenchmark)
#include "tst_startupbenchmark.moc"

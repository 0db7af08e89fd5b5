/*
 * Checks the monitor inside the test process: which process ids it takes for alive, when it quits
 * after its client ends, and how it starts a client anew. Processes from startSleep() play the
 * running client, and a shell script written beside the test program is what the monitor finds
 * when it starts one. The replaced kill() puts the ids it is given into killedPids, which cases
 * read and cleanup() empties between them. The script reports back through a file, so a case waits
 * for that file before it compares arguments, folder, id and scheduling policy.
 */
#include "logcapture.h"
#include "monitor.h"
#include "sleepprocess.h"
#include "testmain.h"
#include "util/yieldtowaker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <sched.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Every process id the code under test asked kill() about.
QList<qint64> killedPids;

} // namespace

// Takes the place of the C library's kill() for the monitor's library, to see which ids
// reach it; the signal itself still goes out.
extern "C" int kill(pid_t pid, int signal) noexcept
{
    killedPids << pid;
    // Goes straight to the kernel, because calling kill() here would end in this function again
    // and recurse without end. A failure still gives -1 with errno set, which callers of kill()
    // rely on.
    return int(::syscall(SYS_kill, pid, signal));
}

namespace {

// The waits in the cases are built from the scaled values below, so they fit the monitor's pace
// only because initTestCase() exports this same factor before a case makes a Monitor.
constexpr int timeScale = 3;
constexpr int periodMs = Monitor::checkPeriodMs / timeScale;
constexpr int oldClientWaitMs = Monitor::oldClientWaitMs / timeScale;

const QStringList monitorArguments{QStringLiteral("/opt/zubbapp/ZubbAppBetaMonitor"),
                                   QStringLiteral("/home/ann/logs")};

} // namespace

class TestMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("ZUBB_TIME_SCALE", QByteArray::number(timeScale));
        QVERIFY(m_records.isValid());
        // The monitor looks for the client in the program's own folder;
        // missingClientEndsTheMonitor() expects this very path in the error.
        m_stub = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ZubbAppBeta"));
        m_record = m_records.filePath(QStringLiteral("arguments"));
    }

    void cleanup()
    {
        // A stub left behind would be started by the case that needs it missing, and an old record
        // would satisfy the next wait for a new one at once.
        QFile::remove(m_stub);
        QFile::remove(m_record);
        killedPids.clear();
    }

    void tellsWhetherAProcessRuns_data()
    {
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<bool>("alive");
        QTest::addColumn<bool>("asked");
        QTest::newRow("this process") << qint64(QCoreApplication::applicationPid()) << true << true;
        // Without privileges kill() fails on init with EPERM, so the expected true means that this
        // error has to count as alive.
        QTest::newRow("init") << qint64(1) << true << true;
        // Ids of zero and below count as alive but must not reach kill(), which takes 0 and
        // negative values for process groups and -1 for every process the caller may signal.
        QTest::newRow("unknown, 0") << qint64(0) << true << false;
        QTest::newRow("unknown, -1") << qint64(-1) << true << false;
        QTest::newRow("unknown, negative") << qint64(-4242) << true << false;
        // Cut to 32 bits it would be init.
        QTest::newRow("beyond pid_t") << (qint64(1) << 32) + 1 << false << false;
    }

    void tellsWhetherAProcessRuns()
    {
        QFETCH(qint64, pid);
        QFETCH(bool, alive);
        QFETCH(bool, asked);
        QCOMPARE(Monitor::isProcessAlive(pid), alive);
        QCOMPARE(killedPids, asked ? QList<qint64>{pid} : QList<qint64>());
    }

    void endedProcessIsGone()
    {
        const auto child = NuvvTest::startSleep(QStringLiteral("0"));
        QVERIFY(child);
        const qint64 pid = child->processId();
        // Finishing also reaps the child. A zombie would still be found by kill() and count as
        // alive.
        QVERIFY(child->waitForFinished());
        QVERIFY(!Monitor::isProcessAlive(pid));
    }

    void quitsOneTickAfterTheClientEnds_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("supervising") << false;
        QTest::newRow("after stopMonitoring") << true;
    }

    void quitsOneTickAfterTheClientEnds()
    {
        QFETCH(bool, stopped);
        Monitor monitor(monitorArguments);
        QSignalSpy quit(&monitor, &Monitor::quit);
        // Outlives the first tick.
        const auto client = NuvvTest::startSleep(QString::number((periodMs + 800) / 1000.0));
        QVERIFY(client);
        monitor.setClientPid(client->processId());
        if (stopped)
            monitor.stopMonitoring();
        // One period and 200 ms take in the first check, while the client still has about 600 ms
        // to live: a quit by now would mean that a living client was taken for ended.
        QTest::qWait(periodMs + 200);
        QCOMPARE(quit.count(), 0);
        QVERIFY(client->waitForFinished());
        // Timed from the client's end, so the bound below is one period up to the next check plus
        // 500 ms of slack. The longer wait of five periods lets a late quit be reported with its
        // measured time.
        QElapsedTimer ended;
        ended.start();
        if (stopped) {
            QTest::qWait(3 * periodMs);
            QCOMPARE(quit.count(), 0);
            return;
        }
        QVERIFY(quit.wait(5 * periodMs));
        QVERIFY2(ended.elapsed() <= periodMs + 500, qPrintable(QString::number(ended.elapsed())));
    }

    // The client's id on the monitor's command line: watched before it ever connects.
    void clientOfTheCommandLineIsWatched()
    {
        const auto client = NuvvTest::startSleep(QString::number((periodMs + 800) / 1000.0));
        QVERIFY(client);
        // The id follows the program and the logs folder, and no setClientPid() comes after it, so
        // the constructor itself has to pick it up.
        Monitor monitor(QStringList(monitorArguments) << QString::number(client->processId()));
        QSignalSpy quit(&monitor, &Monitor::quit);
        QTest::qWait(periodMs + 200);
        QCOMPARE(quit.count(), 0);
        QVERIFY(client->waitForFinished());
        QVERIFY(quit.wait(5 * periodMs));
    }

    // Zero is an unknown client. Three periods have to pass without a quit and without kill(0,
    // ...), which would address the test's own process group.
    void clientIdZeroNeverEnds()
    {
        Monitor monitor(monitorArguments);
        QSignalSpy quit(&monitor, &Monitor::quit);
        monitor.setClientPid(0);
        QTest::qWait(3 * periodMs);
        QCOMPARE(quit.count(), 0);
        QVERIFY(killedPids.isEmpty());
    }

    // The two bounds are for the time startClient() blocks. Without an old client it returns
    // within half the wait; one that lives 0.3 s holds it for at least 250 ms but not for the
    // whole wait; one that lives 30 s uses the wait up.
    void restartsTheClient_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("old");
        QTest::addColumn<int>("minimumMs");
        QTest::addColumn<int>("maximumMs");
        const int waitMs = oldClientWaitMs;
        QTest::newRow("reset, no old client") << QStringLiteral("-cleanup") << QString() << 0 << waitMs / 2;
        QTest::newRow("plain, no old client") << QString() << QString() << 0 << waitMs / 2;
        QTest::newRow("old client ends while waited for") << QString() << QStringLiteral("0.3") << 250 << waitMs - 100;
        QTest::newRow("old client keeps running") << QStringLiteral("-cleanup") << QStringLiteral("30") << waitMs - 20
                                                  << waitMs + 2000;
    }

    void restartsTheClient()
    {
        QFETCH(QString, extra);
        QFETCH(QString, old);
        QFETCH(int, minimumMs);
        QFETCH(int, maximumMs);
        writeStub();
        Monitor monitor(monitorArguments);
        QSignalSpy quit(&monitor, &Monitor::quit);
        // Stays null in the rows without an old client, and the expected arguments and the tidying
        // at the end go by that.
        std::unique_ptr<QProcess> oldClient;
        qint64 oldPid = 0;
        if (!old.isEmpty()) {
            oldClient = NuvvTest::startSleep(old);
            QVERIFY(oldClient);
            oldPid = oldClient->processId();
            monitor.setClientPid(oldPid);
        }

        NuvvTest::LogCapture log;
        QElapsedTimer timer;
        timer.start();
        monitor.startClient(extra);
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed >= minimumMs && elapsed <= maximumMs, qPrintable(QString::number(elapsed)));
        // Running out of patience does not kill the old client: the new one is started beside it
        // and told its id.
        if (oldClient && old == QStringLiteral("30"))
            QCOMPARE(oldClient->state(), QProcess::Running);

        QTRY_VERIFY(QFile::exists(m_record));
        QFile record(m_record);
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = record.readAll().split('\n');
        // The new client waits for the one it replaces.
        const QString replaced =
            oldClient ? QStringLiteral("[-restart][%1]").arg(oldPid) : QString();
        // Brackets make an empty argument visible: the plain row ends in [], so the argument is
        // passed empty and not dropped. With an old client of id 4711 and -cleanup the line ends
        // in [-restart][4711][-cleanup].
        QCOMPARE(QString::fromUtf8(lines.value(0)),
                 QStringLiteral("[%1][%2]%3[%4]").arg(monitorArguments.at(0), monitorArguments.at(1), replaced, extra));
        QCOMPARE(QString::fromUtf8(lines.value(1)), QCoreApplication::applicationDirPath());
        QVERIFY2(!log.messages().filter(QStringLiteral("Application started successful:")).isEmpty(),
                 qPrintable(log.messages().join('\n')));
        // The new client is the one supervised from now on.
        const qint64 newClient = lines.value(2).toLongLong();
        // A record that is too short gives an empty line here, which converts to 0 and fails. The
        // stub may have ended by now; what counts is that its id turns up in killedPids.
        QVERIFY(newClient > 0);
        QTRY_VERIFY_WITH_TIMEOUT(killedPids.contains(newClient), 3 * periodMs);
        if (oldClient) {
            oldClient->kill();
            oldClient->waitForFinished();
        }
    }

    // The monitor yields to its waker, a batch policy that its threads share: the client it
    // restarts schedules as the monitor did before, as it was started.
    void restartedClientSchedulesAsTheMonitorWasStarted()
    {
        writeStub();
        // Runs on a failed check too. The policy belongs to the test's own thread, so later cases
        // would otherwise go on under SCHED_BATCH.
        const auto ordinary = qScopeGuard([] {
            const sched_param parameters{};
            sched_setscheduler(0, SCHED_OTHER, &parameters);
        });
        QCOMPARE(sched_getscheduler(0), int(SCHED_OTHER));
        QVERIFY(Util::yieldToWaker());
        Monitor monitor(monitorArguments);
        monitor.startClient(QString());
        // Only the child gets the earlier policy back: the calling thread still has to be
        // SCHED_BATCH after the start.
        QCOMPARE(sched_getscheduler(0), int(SCHED_BATCH));
        QTRY_VERIFY(QFile::exists(m_record));
        QFile record(m_record);
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(record.readAll().split('\n').value(3), QByteArray("SCHED_OTHER"));
    }

    void missingClientEndsTheMonitor()
    {
        Monitor monitor(monitorArguments);
        QSignalSpy quit(&monitor, &Monitor::quit);
        NuvvTest::LogCapture log;
        monitor.startClient(QStringLiteral("-cleanup"));
        // No event loop runs between the call and this check, so quit has to be emitted before
        // startClient() returns.
        QCOMPARE(quit.count(), 1);
        const QStringList critical = log.messages().filter(QStringLiteral("critical: Can't start application: "));
        QCOMPARE(critical.size(), 1);
        QVERIFY2(critical.first().contains(m_stub), qPrintable(critical.first()));
        QVERIFY(!QFile::exists(m_record));
    }

private:
    // A client program beside this one that writes down its arguments, working folder, id and
    // scheduling policy.
    void writeStub()
    {
        QFile stub(m_stub);
        QVERIFY(stub.open(QIODevice::WriteOnly));
        const QByteArray record = QFile::encodeName(m_record);
        // Arguments `a` and an empty one are recorded as [a][] on the first line; folder, id and
        // policy follow on a line each. The text goes to a .part file that is renamed when
        // complete, so whoever sees the record sees all of it.
        stub.write("#!/bin/sh\n{ printf '[%s]' \"$@\"; printf '\\n%s\\n%s\\n' \"$(pwd)\" $$;\n"
                   "  chrt -p $$ | sed -n 's/.*policy: //p'; } > '" + record
                   + ".part'\n"
                   "mv '" + record + ".part' '" + record + "'\n");
        // Linux refuses to execute a file that is still open for writing, so the stub is closed
        // before a monitor can start it.
        stub.close();
        QVERIFY(stub.setPermissions(stub.permissions() | QFile::ExeOwner));
    }

    QTemporaryDir m_records;
    QString m_stub;
    QString m_record;
};

NUVV_TEST_GUILESS_MAIN(TestMonitor)
#include "tst_monitor.moc"

/*
 * Checks waiting for another process to end, through both methods of LinuxProcessWaiter and
 * through the two Util functions. The data rows put each method through the same cases and expect
 * the same answers. Real child processes are used, and the elapsed time is checked where true or
 * false alone would not show whether the wait ended early or ran into its limit.
 */
#include "sleepprocess.h"
#include "testmain.h"
#include "util/linux/linuxprocesswaiter.h"

#include <QElapsedTimer>
#include <QProcess>

#include <memory>

// Needed for the enum to travel through the test table, which keeps its cells by meta type.
Q_DECLARE_METATYPE(LinuxProcessWaiter::Method)

class TestProcessWaiter : public QObject
{
    Q_OBJECT

private slots:
    // Shared by the tests that need one row per method. Qt Test does not run a slot whose name
    // ends in _data as a test of its own.
    void waits_data()
    {
        QTest::addColumn<LinuxProcessWaiter::Method>("method");
        QTest::newRow("descriptor") << LinuxProcessWaiter::Method::ProcessDescriptor;
        QTest::newRow("polling") << LinuxProcessWaiter::Method::Polling;
    }

    void childThatExits_data() { waits_data(); }

    void childThatExits()
    {
        QFETCH(LinuxProcessWaiter::Method, method);
        const auto child = NuvvTest::startSleep(QStringLiteral("0.3"));
        QVERIFY(child);
        QElapsedTimer timer;
        timer.start();
        // The child is not reaped while we block: it ends as a zombie, which counts as exited.
        QVERIFY(LinuxProcessWaiter(method).waitForExit(quint64(child->processId()), 20000));
        // The child sleeps for 0.3 s and the limit is 20 s, so staying below 10 s shows that the
        // exit itself was noticed.
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(child->waitForFinished());
    }

    void timeOut_data() { waits_data(); }

    void timeOut()
    {
        QFETCH(LinuxProcessWaiter::Method, method);
        const auto child = NuvvTest::startSleep(QStringLiteral("30"));
        QVERIFY(child);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!LinuxProcessWaiter(method).waitForExit(quint64(child->processId()), 200));
        // Ten milliseconds of slack below the limit of 200; a much earlier return would mean that
        // the wait gave up without waiting.
        QVERIFY(timer.elapsed() >= 190);
        QVERIFY(timer.elapsed() < 10000);
        // Without the kill, waitForFinished() would have to sit out the rest of the 30-second
        // sleep.
        child->kill();
        QVERIFY(child->waitForFinished());
    }

    // In the rows with a dead child the zero is only a placeholder that the test replaces; in the
    // "zero" rows it is the value under test.
    void noSuchProcess_data()
    {
        QTest::addColumn<LinuxProcessWaiter::Method>("method");
        QTest::addColumn<bool>("deadChild");
        QTest::addColumn<quint64>("pid");
        const quint64 tooLarge = (quint64(1) << 32) + 1; // would name init once cut to 32 bits
        QTest::newRow("descriptor, dead") << LinuxProcessWaiter::Method::ProcessDescriptor << true << quint64(0);
        QTest::newRow("polling, dead") << LinuxProcessWaiter::Method::Polling << true << quint64(0);
        QTest::newRow("descriptor, zero") << LinuxProcessWaiter::Method::ProcessDescriptor << false << quint64(0);
        QTest::newRow("polling, zero") << LinuxProcessWaiter::Method::Polling << false << quint64(0);
        QTest::newRow("descriptor, too large") << LinuxProcessWaiter::Method::ProcessDescriptor << false << tooLarge;
        QTest::newRow("polling, too large") << LinuxProcessWaiter::Method::Polling << false << tooLarge;
    }

    void noSuchProcess()
    {
        QFETCH(LinuxProcessWaiter::Method, method);
        QFETCH(bool, deadChild);
        QFETCH(quint64, pid);
        if (deadChild) {
            QProcess child;
            child.start(QStringLiteral("true"), QStringList());
            QVERIFY(child.waitForStarted());
            // Must be read before the child is reaped, since QProcess reports 0 once the process
            // is gone.
            pid = quint64(child.processId());
            // Finished and reaped: the number names nothing any more.
            QVERIFY(child.waitForFinished());
        }
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!LinuxProcessWaiter(method).waitForExit(pid, 30000));
        // A time-out would return false as well. Only the short time, against a limit of 30 s,
        // shows that the missing process was recognised at once.
        QVERIFY(timer.elapsed() < 1000);
    }

    // A restart's clean-up goes on only once the old process has ended, or when there is none.
    void waitUntilEnded()
    {
        // No process counts as ended here, so 0 gives true, while waitForPid() answers false to
        // the same 0.
        QVERIFY(Util::waitUntilEnded(0, 30000));
        const auto running = NuvvTest::startSleep(QStringLiteral("30"));
        QVERIFY(running);
        // Still running when the 200 ms are over, so the answer is false and a clean-up would have
        // to hold back.
        QVERIFY(!Util::waitUntilEnded(quint64(running->processId()), 200));
        running->kill();
        QVERIFY(running->waitForFinished());
        // Finished and reaped: nothing runs under that number any more.
        QVERIFY(Util::waitUntilEnded(quint64(running->processId()), 30000));
        const auto ending = NuvvTest::startSleep(QStringLiteral("0.2"));
        QVERIFY(ending);
        QVERIFY(Util::waitUntilEnded(quint64(ending->processId()), 20000));
        QVERIFY(ending->waitForFinished());
    }

    void utilWaitForPid()
    {
        QVERIFY(!Util::waitForPid(0, 30000));
        const auto child = NuvvTest::startSleep(QStringLiteral("0.1"));
        QVERIFY(child);
        QVERIFY(Util::waitForPid(quint64(child->processId()), 20000));
        QVERIFY(child->waitForFinished());
    }
};

NUVV_TEST_GUILESS_MAIN(TestProcessWaiter)
#include "tst_processwaiter.moc"

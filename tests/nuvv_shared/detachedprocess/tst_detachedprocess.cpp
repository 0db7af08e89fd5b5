#include "runningprocess.h"
#include "testmain.h"
#include "util/detachedprocess.h"
#include "util/ordinaryscheduling.h"
#include "util/yieldtowaker.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <sched.h>
#include <thread>

class TestDetachedProcess : public QObject
{
    Q_OBJECT

private slots:
    // The program runs in a session of its own and, once it has ended, leaves no zombie.
    void runsInItsOwnSessionAndIsReaped()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString pidFile = folder.filePath(QStringLiteral("pid"));
        // A bare name is looked up on PATH.
        QVERIFY(Util::startDetached(QStringLiteral("sh"),
                                    {QStringLiteral("-c"),
                                     QStringLiteral("echo $$ > \"$0\".part && mv \"$0\".part \"$0\" && exec sleep 3"),
                                     pidFile}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 20000);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 pid = file.readAll().trimmed().toLongLong();
        QVERIFY(pid > 0);
        QCOMPARE(NuvvTest::RunningProcess::statField(pid, 6), QByteArray::number(pid));
        QVERIFY(NuvvTest::RunningProcess::ownChildren().contains(pid));
        QTRY_VERIFY_WITH_TIMEOUT(!NuvvTest::RunningProcess::ownChildren().contains(pid), 20000);
    }

    // A thread that yielded to its waker (the monitor's) hands its batch policy on to what it
    // starts, unless it starts it within an ordinary scheduling: then the program gets the
    // policy the thread had before, the one it was started with (chrt --batch's, say), and the thread
    // yields again afterwards.
    void programsStartedWithinOrdinarySchedulingGetTheThreadsOwnPolicy_data()
    {
        QTest::addColumn<int>("startedWith");
        QTest::addColumn<bool>("within");
        QTest::addColumn<int>("childPolicy");
        QTest::newRow("ordinary, within") << int(SCHED_OTHER) << true << int(SCHED_OTHER);
        QTest::newRow("ordinary, outside") << int(SCHED_OTHER) << false << int(SCHED_BATCH);
        QTest::newRow("batch, within") << int(SCHED_BATCH) << true << int(SCHED_BATCH);
    }

    void programsStartedWithinOrdinarySchedulingGetTheThreadsOwnPolicy()
    {
        QFETCH(int, startedWith);
        QFETCH(bool, within);
        QFETCH(int, childPolicy);
        // A thread of its own for each row: what a thread had before its first yield is its own.
        int yielded = -1;
        int during = -1;
        int after = -1;
        qint64 pid = 0;
        std::thread thread([&] {
            const sched_param parameters{};
            if (sched_setscheduler(0, startedWith, &parameters) != 0 || !Util::yieldToWaker())
                return;
            yielded = sched_getscheduler(0);
            {
                std::unique_ptr<Util::OrdinaryScheduling> scheduling;
                if (within)
                    scheduling = std::make_unique<Util::OrdinaryScheduling>();
                during = sched_getscheduler(0);
                QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("5")}, QString(), &pid);
            }
            after = sched_getscheduler(0);
        });
        thread.join();
        QVERIFY(pid > 0);
        const int policy = sched_getscheduler(pid_t(pid));
        kill(pid_t(pid), SIGKILL);
        QCOMPARE(yielded, int(SCHED_BATCH));
        QCOMPARE(during, within ? startedWith : int(SCHED_BATCH));
        QCOMPARE(policy, childPolicy);
        QCOMPARE(after, int(SCHED_BATCH));
    }

    // A thread that never yielded keeps its own policy, whatever it is.
    void ordinarySchedulingLeavesAThreadThatNeverYielded()
    {
        int during = -1;
        std::thread thread([&] {
            const sched_param parameters{};
            if (sched_setscheduler(0, SCHED_BATCH, &parameters) != 0)
                return;
            const Util::OrdinaryScheduling scheduling;
            during = sched_getscheduler(0);
        });
        thread.join();
        QCOMPARE(during, int(SCHED_BATCH));
    }

    void programThatCannotRun_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/zubb-no-such-program");
        QTest::newRow("not on PATH") << QStringLiteral("zubb-no-such-program");
        QTest::newRow("not executable") << QStringLiteral("/etc/hostname");
        QTest::newRow("a folder") << QStringLiteral("/tmp");
    }

    void programThatCannotRun()
    {
        QFETCH(QString, program);
        QVERIFY(!Util::startDetached(program, {}));
        QVERIFY(NuvvTest::RunningProcess::ownChildren().isEmpty());
    }
};

NUVV_TEST_GUILESS_MAIN(TestDetachedProcess)
#include "tst_detachedprocess.moc"

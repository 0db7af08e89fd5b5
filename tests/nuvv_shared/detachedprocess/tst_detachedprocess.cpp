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

    // A batch thread (the monitor's) hands its policy on to what it starts, unless it starts it
    // within an ordinary scheduling, which it leaves as it was.
    void programsStartedWithinOrdinarySchedulingAreNoBatchPrograms_data()
    {
        QTest::addColumn<bool>("within");
        QTest::addColumn<int>("childPolicy");
        QTest::newRow("within") << true << int(SCHED_OTHER);
        QTest::newRow("outside") << false << int(SCHED_BATCH);
    }

    void programsStartedWithinOrdinarySchedulingAreNoBatchPrograms()
    {
        QFETCH(bool, within);
        QFETCH(int, childPolicy);
        QVERIFY(Util::yieldToWaker());
        qint64 pid = 0;
        {
            std::unique_ptr<Util::OrdinaryScheduling> scheduling;
            if (within)
                scheduling = std::make_unique<Util::OrdinaryScheduling>();
            QCOMPARE(sched_getscheduler(0), within ? SCHED_OTHER : SCHED_BATCH);
            QVERIFY(QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("5")}, QString(), &pid));
        }
        const int policy = sched_getscheduler(pid_t(pid));
        const int own = sched_getscheduler(0);
        kill(pid_t(pid), SIGKILL);
        Util::OrdinaryScheduling::take();
        QCOMPARE(policy, childPolicy);
        QCOMPARE(own, SCHED_BATCH);
        QCOMPARE(sched_getscheduler(0), SCHED_OTHER);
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

/*
 * Checks how RetryTimer counts attempts, picks randomly shifted delays and stops at its retry
 * count. Most tests call scheduleNextAttempt() and then stop() at once, which keeps the attempt
 * counted without waiting for the delay; only the last test lets the timer fire. nextDelay()
 * depends on the attempts made so far and does not change their number, so it can be sampled
 * repeatedly.
 */
#include "requests/retrytimer.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

class TestRetryTimer : public QObject
{
    Q_OBJECT

private slots:
    void delayStaysWithinAFifth_data();
    void delayStaysWithinAFifth();
    void scheduleStopsAtTheRetryCount_data();
    void scheduleStopsAtTheRetryCount();
    void negativeCountNeverRunsOut();
    void scheduleWhileRunningChangesNothing();
    void emptyDelayListIsIgnored();
    void firesAfterTheDelay();
};

void TestRetryTimer::delayStaysWithinAFifth_data()
{
    QTest::addColumn<QVector<int>>("delays");
    // Attempts already made, used as the index into the delays. Past the end the last entry
    // repeats, so attempt 7 of the four defaults still gives 16000.
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("spread");

    const QVector<int> defaults = RetryTimer::defaultDelays();
    QTest::newRow("first") << defaults << 0 << 2000 << 400;
    QTest::newRow("second") << defaults << 1 << 4000 << 800;
    QTest::newRow("third") << defaults << 2 << 8000 << 1600;
    QTest::newRow("fourth") << defaults << 3 << 16000 << 3200;
    QTest::newRow("last repeats") << defaults << 7 << 16000 << 3200;
    QTest::newRow("one entry") << QVector<int>{3000} << 4 << 3000 << 600;
    // A fifth of 7 (1.4) rounds to 1, of 13 (2.6) to 3.
    QTest::newRow("rounded down") << QVector<int>{7} << 0 << 7 << 1;
    QTest::newRow("rounded up") << QVector<int>{13} << 0 << 13 << 3;
    QTest::newRow("zero") << QVector<int>{0} << 0 << 0 << 0;
}

void TestRetryTimer::delayStaysWithinAFifth()
{
    QFETCH(QVector<int>, delays);
    QFETCH(int, attempt);
    QFETCH(int, base);
    QFETCH(int, spread);

    RetryTimer timer;
    // Without a limit, since the row with seven attempts would otherwise stop at the default count
    // of five.
    timer.setRetryCount(-1);
    timer.setRetryDelays(delays);
    for (int i = 0; i < attempt; ++i) {
        timer.scheduleNextAttempt();
        // A running timer ignores the next schedule call, so each attempt must be stopped before
        // another can count.
        timer.stop();
    }
    QCOMPARE(timer.currentAttempt(), attempt);

    // The bounds start crossed over, so that the first samples pull them into place.
    int lowest = base + spread;
    int highest = base - spread;
    for (int i = 0; i < 4000; ++i) {
        const int delay = timer.nextDelay();
        QVERIFY2(delay >= base - spread && delay <= base + spread, qPrintable(QString::number(delay)));
        lowest = std::min(lowest, delay);
        highest = std::max(highest, delay);
    }
    // The offset really is random and reaches both ends for small spreads.
    if (spread <= 3) {
        QCOMPARE(lowest, base - spread);
        QCOMPARE(highest, base + spread);
    } else {
        // The samples must cover more than half of the allowed range: for 2000 ± 400, more than
        // 400 of the 800 between 1600 and 2400.
        QVERIFY(highest - lowest > spread);
    }
}

void TestRetryTimer::scheduleStopsAtTheRetryCount_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("default") << 5;
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
}

void TestRetryTimer::scheduleStopsAtTheRetryCount()
{
    QFETCH(int, count);
    RetryTimer timer;
    // The default row leaves the timer untouched, so that its built-in count is what gets checked.
    if (count != 5)
        timer.setRetryCount(count);
    QCOMPARE(timer.retryCount(), count);

    for (int i = 0; i < count; ++i) {
        QVERIFY(timer.hasAttemptsLeft());
        timer.scheduleNextAttempt();
        QVERIFY(timer.isActive());
        timer.stop();
    }
    QVERIFY(!timer.hasAttemptsLeft());
    // One call past the limit must neither start the timer nor raise the attempt number.
    timer.scheduleNextAttempt();
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.currentAttempt(), count);

    timer.resetCurrentAttempt();
    QCOMPARE(timer.currentAttempt(), 0);
    QCOMPARE(timer.hasAttemptsLeft(), count > 0);
}

void TestRetryTimer::negativeCountNeverRunsOut()
{
    RetryTimer timer;
    timer.setRetryCount(-1);
    for (int i = 0; i < 50; ++i) {
        timer.scheduleNextAttempt();
        QVERIFY(timer.isActive());
        timer.stop();
    }
    QCOMPARE(timer.currentAttempt(), 50);
    const int delay = timer.nextDelay();
    // The last default delay, 16000, with a fifth of it, 3200, to either side.
    QVERIFY(delay >= 12800 && delay <= 19200);
}

void TestRetryTimer::scheduleWhileRunningChangesNothing()
{
    RetryTimer timer;
    timer.scheduleNextAttempt();
    timer.scheduleNextAttempt();
    QCOMPARE(timer.currentAttempt(), 1);
    timer.stop();
    QVERIFY(!timer.isActive());
    // Stopping keeps the attempt counted; only resetCurrentAttempt() brings it back to 0 in these
    // tests.
    QCOMPARE(timer.currentAttempt(), 1);
}

void TestRetryTimer::emptyDelayListIsIgnored()
{
    RetryTimer timer;
    timer.setRetryDelays({500, 700});
    timer.setRetryDelays({});
    QCOMPARE(timer.retryDelays(), (QVector<int>{500, 700}));
}

void TestRetryTimer::firesAfterTheDelay()
{
    RetryTimer timer;
    timer.setRetryDelays({50});
    QSignalSpy fired(&timer, &RetryTimer::timeout);
    timer.scheduleNextAttempt();
    QVERIFY(fired.wait(5000));
    QCOMPARE(fired.count(), 1);
    // The timer is single-shot: after firing it waits for the next schedule call.
    QVERIFY(!timer.isActive());
}

NUVV_TEST_GUILESS_MAIN(TestRetryTimer)
#include "tst_retrytimer.moc"

#pragma once

#include <QDate>
#include <QDateTime>

// The one source of the current time for product code, so that tests can set it.
class Clock
{
public:
    static QDateTime nowUtc();
    // nowUtc() in milliseconds since the epoch, without making a date.
    static qint64 nowUtcMs();
    static QDate today();
    // Milliseconds from an arbitrary fixed start; never goes back.
    static qint64 monotonicMs();

    // Tests: fix the wall clock at `utc` (and the monotonic clock where it stands).
    static void setForTest(const QDateTime& utc);
    // Tests: let the wall clock run `ms` off the real one, as a device's wrong clock does.
    static void setOffsetForTest(qint64 ms);
    // Tests: move both clocks forward.
    static void advanceForTest(qint64 ms);
    // Tests: back to the real clocks.
    static void resetForTest();
};

/*
 * Answers time queries from the real clocks, adjusted by one shared state that the test setters
 * change. Every access to that state holds its mutex, so a reader on another thread sees a whole
 * change. A fixed wall time takes precedence over the wall offset, while the monotonic clock has
 * an offset of its own.
 */
#include "util/clock.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct ClockState
{
    QMutex mutex;
    bool fixed = false;
    QDateTime fixedUtc;
    qint64 wallOffset = 0;
    qint64 monotonicOffset = 0;
};

ClockState& clockState()
{
    static ClockState s;
    return s;
}

// Counts from the first call, when the static timer starts.
qint64 realMonotonic()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

QDateTime Clock::nowUtc()
{
    ClockState& s = clockState();
    QMutexLocker lock(&s.mutex);
    return s.fixed ? s.fixedUtc : QDateTime::currentDateTimeUtc().addMSecs(s.wallOffset);
}

qint64 Clock::nowUtcMs()
{
    ClockState& s = clockState();
    QMutexLocker lock(&s.mutex);
    return s.fixed ? s.fixedUtc.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch() + s.wallOffset;
}

QDate Clock::today()
{
    // The local date can differ from the UTC one: 23:30 UTC is already tomorrow at UTC+2.
    return nowUtc().toLocalTime().date();
}

qint64 Clock::monotonicMs()
{
    ClockState& s = clockState();
    QMutexLocker lock(&s.mutex);
    return realMonotonic() + s.monotonicOffset;
}

void Clock::setForTest(const QDateTime& utc)
{
    ClockState& s = clockState();
    QMutexLocker lock(&s.mutex);
    s.fixed = true;
    s.fixedUtc = utc.toUTC();
}

void Clock::setOffsetForTest(qint64 ms)
{
    ClockState& s = clockState();
    QMutexLocker lock(&s.mutex);
    s.wallOffset = ms;
}

void Clock::advanceForTest(qint64 ms)
{
    ClockState& s = clockState();
    QMutexLocker lock(&s.mutex);
    // A running clock is frozen at its present, offset time first, so that from here on it moves
    // only by the steps given.
    if (!s.fixed) {
        s.fixed = true;
        s.fixedUtc = QDateTime::currentDateTimeUtc().addMSecs(s.wallOffset);
    }
    s.fixedUtc = s.fixedUtc.addMSecs(ms);
    s.monotonicOffset += ms;
}

void Clock::resetForTest()
{
    ClockState& s = clockState();
    QMutexLocker lock(&s.mutex);
    // monotonicOffset stays, since dropping it would make monotonicMs() jump back after an
    // advance.
    s.fixed = false;
    s.fixedUtc = QDateTime();
    s.wallOffset = 0;
}

#include "util/serviceclock.h"

#include "util/clock.h"

#include <atomic>
#include <limits>

namespace {

// Service time minus device time, in milliseconds; unset before the first sign-in.
constexpr qint64 unset = std::numeric_limits<qint64>::min();
std::atomic<qint64> offsetMs{unset};

} // namespace

QDateTime ServiceClock::nowUtc()
{
    return QDateTime::fromMSecsSinceEpoch(nowUtcMs(), Qt::UTC);
}

qint64 ServiceClock::nowUtcMs()
{
    const qint64 offset = offsetMs.load();
    return Clock::nowUtcMs() + (offset == unset ? 0 : offset);
}

void ServiceClock::learn(qint64 serviceMs)
{
    // An engine that tells no time leaves the reckoning as it was.
    if (serviceMs > 0)
        offsetMs.store(serviceMs - Clock::nowUtcMs());
}

bool ServiceClock::isReckoned()
{
    return offsetMs.load() != unset;
}

void ServiceClock::resetForTest()
{
    offsetMs.store(unset);
}

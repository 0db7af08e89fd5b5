/*
 * Keeps a token bucket for each account: refilled() brings an allowance up to the present, take()
 * spends from it, and msUntil() tells how long a cost that did not fit has to wait. Times are
 * milliseconds of the one clock started in the constructor.
 */
#include "sim/relaybudget.h"

#include "sim/adjustablelimit.h"

#include <algorithm>

namespace nuvv::sim {

namespace {

AdjustableLimit relayedPerSecond(RelayBudget::defaultBytesPerSecond);

constexpr qint64 burstSeconds = 4;

} // namespace

qint64 RelayBudget::bytesPerSecond()
{
    return relayedPerSecond.get();
}

void RelayBudget::setBytesPerSecond(qint64 bytes)
{
    relayedPerSecond.set(bytes);
}

RelayBudget::RelayBudget()
{
    m_clock.start();
}

RelayBudget::Allowance& RelayBudget::refilled(const QString& account)
{
    const qint64 now = m_clock.elapsed();
    const qint64 most = burstSeconds * bytesPerSecond();
    const auto found = m_left.find(account);
    if (found == m_left.end())
        return *m_left.insert(account, {most, now});
    // At 65536 bytes per second, 500 ms add 32768 bytes, and a long quiet spell still ends at the
    // cap of 262144.
    found->bytes = std::min(most, found->bytes + (now - found->at) * bytesPerSecond() / 1000);
    found->at = now;
    return *found;
}

bool RelayBudget::take(const QString& account, qint64 bytes)
{
    Allowance& left = refilled(account);
    // Never more than a burst: a notice longer than that still goes out alone, once full.
    const qint64 cost = std::min(bytes, burstSeconds * bytesPerSecond());
    if (left.bytes < cost)
        return false;
    left.bytes -= cost;
    return true;
}

qint64 RelayBudget::msUntil(const QString& account, qint64 bytes)
{
    const qint64 missing = std::min(bytes, burstSeconds * bytesPerSecond()) - refilled(account).bytes;
    // Rounded up so that the wait is not too short: 7856 missing bytes at 65536 per second give
    // 120 ms, not 119.
    return missing <= 0 ? 0 : (missing * 1000 + bytesPerSecond() - 1) / bytesPerSecond();
}

} // namespace nuvv::sim

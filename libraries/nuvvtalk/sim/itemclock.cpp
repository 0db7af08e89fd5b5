/*
 * Gives out item times in milliseconds that rise with each take() until set() or reset() restarts
 * the sequence.
 */
#include "sim/itemclock.h"

#include <QDateTime>

#include <algorithm>

namespace nuvv::sim {

qint64 ItemClock::now() const
{
    return m_fixed ? *m_fixed : QDateTime::currentMSecsSinceEpoch() + m_offset;
}

qint64 ItemClock::take()
{
    // After set(1000) m_last is 999, so three calls give 1000, 1001 and 1002 though the clock
    // stands still.
    m_last = std::max(now(), m_last + 1);
    return m_last;
}

void ItemClock::set(qint64 ms)
{
    m_fixed = ms;
    m_last = ms - 1;
}

void ItemClock::advance(qint64 ms)
{
    if (m_fixed)
        *m_fixed += ms;
    else
        m_offset += ms;
}

void ItemClock::reset()
{
    m_fixed.reset();
    m_offset = 0;
    m_last = 0;
}

} // namespace nuvv::sim

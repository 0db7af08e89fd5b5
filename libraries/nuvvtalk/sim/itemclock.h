#pragma once

#include <QtGlobal>

#include <optional>

namespace nuvv::sim {

// The clock that stamps the service's chat items: the system clock, shifted by what
// tests advanced it, or a time tests fixed.
class ItemClock
{
public:
    // Milliseconds since the epoch.
    qint64 now() const;
    // The time of a new item: now, but always after the previous item's, so that items
    // of one millisecond keep their order.
    qint64 take();

    // Fixes the clock; items taken next start at `ms`, even when that lies before
    // earlier items.
    void set(qint64 ms);
    void advance(qint64 ms);
    // Back to the system clock.
    void reset();

private:
    std::optional<qint64> m_fixed;
    qint64 m_offset = 0;
    qint64 m_last = 0;
};

} // namespace nuvv::sim

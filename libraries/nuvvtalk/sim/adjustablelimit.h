#pragma once

#include <QtGlobal>

#include <atomic>

namespace nuvv::sim {

// A bound of the whole process that a test may lower; 0 or less puts the default back.
class AdjustableLimit
{
public:
    constexpr explicit AdjustableLimit(qint64 defaultValue)
        : m_default(defaultValue)
        , m_value(defaultValue)
    {
    }

    qint64 get() const { return m_value; }
    void set(qint64 value) { m_value = value > 0 ? value : m_default; }

private:
    const qint64 m_default;
    std::atomic<qint64> m_value;
};

} // namespace nuvv::sim

/*
 * Implements a time value as whole seconds plus a millisecond part, and converts it from QDateTime
 * and to epoch milliseconds.
 */
#include "sim/datetime.h"

namespace nuvv::sim {

DateTime::DateTime(int64_t seconds, int milliseconds)
    : m_seconds(seconds)
    , m_milliseconds(milliseconds)
{
}

DateTime::DateTime(const IDateTime& other)
    : DateTime(other.seconds(), other.milliseconds())
{
}

int DateTime::milliseconds() const
{
    return m_milliseconds;
}

int64_t DateTime::seconds() const
{
    return m_seconds;
}

bool DateTime::isValid() const
{
    // The constructor takes the part unchecked, so a value such as 1000 or -1 can exist and is
    // caught here.
    return m_milliseconds >= 0 && m_milliseconds < 1000;
}

void DateTime::release()
{
    delete this;
}

QVariantMap DateTime::describe() const
{
    return {{QStringLiteral("seconds"), qint64(m_seconds)}, {QStringLiteral("milliseconds"), m_milliseconds}};
}

qint64 DateTime::msecsSinceEpoch() const
{
    return qint64(m_seconds) * 1000 + m_milliseconds;
}

DateTime* DateTime::fromDateTime(const QDateTime& when)
{
    if (!when.isValid())
        return nullptr;
    const qint64 ms = when.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    qint64 rest = ms % 1000;
    // Division truncates toward zero, so times before the epoch leave a negative part. For -1 ms,
    // seconds is 0 and rest is -1; the correction gives -1 and 999, and msecsSinceEpoch() returns
    // -1 again.
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    return new DateTime(seconds, int(rest));
}

TimePtr time(const QDateTime& when)
{
    return TimePtr(DateTime::fromDateTime(when));
}

} // namespace nuvv::sim

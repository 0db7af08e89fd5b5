#pragma once

#include "nuvv/idatetime.h"
#include "sim/object.h"

#include <QDateTime>

#include <memory>

namespace nuvv::sim {

// Seconds since the epoch and a millisecond part; valid when the part is 0 to 999.
class DateTime : public IDateTime, public Object
{
public:
    DateTime(int64_t seconds, int milliseconds);
    explicit DateTime(const IDateTime& other);

    int milliseconds() const override;
    int64_t seconds() const override;
    bool isValid() const override;
    void release() override;

    QVariantMap describe() const override;
    // Milliseconds since the epoch; only meaningful when valid.
    qint64 msecsSinceEpoch() const;

    static DateTime* fromDateTime(const QDateTime& time);

private:
    int64_t m_seconds;
    int m_milliseconds;
};

using TimeField = CopyField<IDateTime, DateTime>;

struct TimeReleaser
{
    void operator()(IDateTime* time) const
    {
        if (time)
            time->release();
    }
};
using TimePtr = std::unique_ptr<IDateTime, TimeReleaser>;

// A time value for the length of one expression; null for an invalid date-time.
TimePtr time(const QDateTime& when);

} // namespace nuvv::sim

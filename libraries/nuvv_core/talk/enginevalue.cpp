/*
 * Turns engine strings, JIDs and times into Qt values, with null pointers giving empty or invalid
 * results.
 */
#include "talk/enginevalue.h"

#include "nuvv/idatetime.h"
#include "nuvv/ijid.h"

#include <limits>

namespace talk {

namespace {

QDateTime invalidUtc()
{
    // A default QDateTime is in local time, so UTC is set even though the value stays invalid.
    QDateTime time;
    time.setTimeSpec(Qt::UTC);
    return time;
}

} // namespace

QString fromEngineText(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString bareJid(const nuvv::IJid* jid)
{
    return jid ? fromEngineText(jid->bare()) : QString();
}

QString fullJid(const nuvv::IJid* jid)
{
    return jid ? fromEngineText(jid->full()) : QString();
}

QDateTime fromEngineDateTime(const nuvv::IDateTime* time)
{
    if (!time || !time->isValid())
        return invalidUtc();
    // Values this far out would overflow the millisecond count; no real time lies there.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000 - 1;
    const qint64 seconds = time->seconds();
    const int milliseconds = time->milliseconds();
    if (seconds > limit || seconds < -limit || milliseconds < 0 || milliseconds > 999)
        return invalidUtc();
    // Milliseconds count forward from the second, also before 1970: -1 seconds and 500
    // milliseconds give -500.
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + milliseconds, Qt::UTC);
}

} // namespace talk

/*
 * Renders the badge from an SVG resource and tests whether a date is recent enough to carry it.
 */
#include "models/newbadge.h"

#include "models/modelresources.h"
#include "util/clock.h"

#include <QDateTime>
#include <QIcon>
#include <QPixmap>
#include <QVariant>

namespace NewBadge {

namespace {

constexpr qint64 badgeDays = 7;

} // namespace

QPixmap pixmap()
{
    static const QPixmap badge = [] {
        initModelResources();
        return QIcon(QStringLiteral(":/nuvv_core/models/resources/new.svg")).pixmap(size, QIcon::Normal, QIcon::On);
    }();
    return badge;
}

bool isDue(const QVariant& time)
{
    if (!time.canConvert<QDateTime>())
        return false;
    const QDateTime added = time.toDateTime();
    // Whole calendar days in UTC count, not hours: added late on the 1st, still due all through
    // the 8th.
    return added.isValid() && added.toUTC().daysTo(Clock::nowUtc()) <= badgeDays;
}

} // namespace NewBadge

/*
 * Holds the fixed list of offset texts, from west to east, as one shared instance. Hours carry no
 * leading zero, minutes appear only where the offset is not a whole hour, and zero is plain "GMT"
 * without a sign.
 */
#include "util/profiletimezones.h"

namespace ProfileTimeZones {

const QStringList& all()
{
    // Built on the first call, and only once even when threads race to it; later calls return the
    // same list, so callers may keep the reference while the program runs.
    static const QStringList zones{
        QStringLiteral("GMT -12"),    QStringLiteral("GMT -11"),    QStringLiteral("GMT -10"),
        QStringLiteral("GMT -9:30"),  QStringLiteral("GMT -9"),     QStringLiteral("GMT -8"),
        QStringLiteral("GMT -7"),     QStringLiteral("GMT -6"),     QStringLiteral("GMT -5"),
        QStringLiteral("GMT -4:30"),  QStringLiteral("GMT -4"),     QStringLiteral("GMT -3:30"),
        QStringLiteral("GMT -3"),     QStringLiteral("GMT -2"),     QStringLiteral("GMT -1"),
        QStringLiteral("GMT"),        QStringLiteral("GMT +1"),     QStringLiteral("GMT +2"),
        QStringLiteral("GMT +3"),     QStringLiteral("GMT +3:30"),  QStringLiteral("GMT +4"),
        QStringLiteral("GMT +4:30"),  QStringLiteral("GMT +5"),     QStringLiteral("GMT +5:30"),
        QStringLiteral("GMT +5:45"),  QStringLiteral("GMT +6"),     QStringLiteral("GMT +6:30"),
        QStringLiteral("GMT +7"),     QStringLiteral("GMT +8"),     QStringLiteral("GMT +8:45"),
        QStringLiteral("GMT +9"),     QStringLiteral("GMT +9:30"),  QStringLiteral("GMT +10"),
        QStringLiteral("GMT +10:30"), QStringLiteral("GMT +11"),    QStringLiteral("GMT +11:30"),
        QStringLiteral("GMT +12"),    QStringLiteral("GMT +12:45"), QStringLiteral("GMT +13"),
        QStringLiteral("GMT +14"),
    };
    return zones;
}

} // namespace ProfileTimeZones

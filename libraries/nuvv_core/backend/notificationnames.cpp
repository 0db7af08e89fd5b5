/*
 * Pairs the bit numbers of notification groups and types with the service's names and searches
 * either table both ways: a mask gives a list of names, a name gives its number. The rows hold
 * single bits, so combined values such as AllGroups have no name of their own.
 */
#include "backend/notificationnames.h"

#include "backend/myzubbnotificationitem.h"

#include <algorithm>

namespace Backend {

namespace {

using Group = MyZubbNotificationItem::Group;
using Type = MyZubbNotificationItem::Type;

} // namespace

const QHash<int, QString>& NotificationNames::groups()
{
    static const QHash<int, QString> table{
        {int(Group::System), QStringLiteral("SYSTEM")},
        {int(Group::Talk), QStringLiteral("TALK")},
        {int(Group::Registration), QStringLiteral("REGISTRATION")},
        {int(Group::Earnings), QStringLiteral("EARNINGS")},
    };
    return table;
}

const QHash<int, QString>& NotificationNames::types()
{
    static const QHash<int, QString> table{
        {int(Type::SystemInfo), QStringLiteral("Info System Message")},
        {int(Type::SystemCritical), QStringLiteral("Critical System Message")},
        {int(Type::TalkNewFriends), QStringLiteral("New Friends")},
        {int(Type::TalkAccountSearch), QStringLiteral("Account Search")},
        {int(Type::RegistrationOwnFeather), QStringLiteral("Own Feather")},
        {int(Type::RegistrationInvitationAccepted), QStringLiteral("Invitation Accepted")},
        {int(Type::RegistrationFriendFeather), QStringLiteral("Friend Feather")},
        {int(Type::EarningsDaily), QStringLiteral("DAILY_EARNINGS")},
        {int(Type::EarningsWeekly), QStringLiteral("WEEKLY_EARNINGS")},
        {int(Type::EarningsMonthly), QStringLiteral("MONTHLY_EARNINGS")},
    };
    return table;
}

QStringList NotificationNames::namesInMask(const QHash<int, QString>& table, int mask)
{
    QList<int> numbers = table.keys();
    // QHash has no fixed key order; sorting makes the names come out by rising number.
    std::sort(numbers.begin(), numbers.end());
    QStringList names;
    for (int number : numbers) {
        // A row counts when all its bits are in the mask: mask 5 on the group table gives SYSTEM
        // (1) and REGISTRATION (4). As 0 would fit every mask, a row numbered 0 counts for mask 0
        // alone.
        if ((number & mask) == number && (number != 0 || mask == 0))
            names.append(table.value(number));
    }
    return names;
}

int NotificationNames::numberOf(const QHash<int, QString>& table, const QString& name)
{
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // The match is exact and case-sensitive; names are unique within each table, so the hash
        // order does not matter.
        if (it.value() == name)
            return it.key();
    }
    // Equals None in both the Group and Type enums, so the result can be cast directly.
    return 0;
}

} // namespace Backend

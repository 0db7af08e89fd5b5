/*
 * Translates masks and status numbers into the service's names: groups and types go through the
 * NotificationNames tables, statuses through the enum's meta-object, so renaming a Status
 * enumerator changes the text.
 */
#include "backend/myzubbnotificationitem.h"

#include "backend/notificationnames.h"
#include "talk/jsonvalue.h"

namespace Backend {

QStringList MyZubbNotificationItem::groupNames(int mask)
{
    return NotificationNames::namesInMask(NotificationNames::groups(), mask);
}

QStringList MyZubbNotificationItem::typeNames(int mask)
{
    return NotificationNames::namesInMask(NotificationNames::types(), mask);
}

QString MyZubbNotificationItem::statusName(int status)
{
    return talk::json::enumToName(QMetaEnum::fromType<Status>(), status);
}

} // namespace Backend

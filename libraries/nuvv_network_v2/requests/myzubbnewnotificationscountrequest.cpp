/*
 * Asks how many notifications match a filter and keeps the number for count(). The filter itself
 * lives in the base class; this class turns it into a JSON body and reads the single value that
 * comes back.
 */
#include "requests/myzubbnewnotificationscountrequest.h"

#include "talk/jsonvalue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>

using Backend::MyZubbNotificationItem;

// The path is handed over with its %0 marker still open, next to the account id it stands for.
MyZubbNewNotificationsCountRequest::MyZubbNewNotificationsCountRequest(const QString& accountId,
                                                                       SessionManager* session)
    : MyZubbNotificationsFilterRequest(accountId, QStringLiteral("/accounts/%0/new-notifications-count3"),
                                       MyZubbNewNotificationsCount, session)
{
}

qint64 MyZubbNewNotificationsCountRequest::count() const
{
    QMutexLocker locker(mutex());
    return m_count;
}

void MyZubbNewNotificationsCountRequest::sendRequest()
{
    // Status, groups and types are sent by name, not as their numeric values, while the two time
    // bounds go out as the base class returns them.
    const QJsonObject body{
        {QStringLiteral("accountId"), accountId()},
        {QStringLiteral("status"), MyZubbNotificationItem::statusName(status())},
        {QStringLiteral("groupNames"), QJsonArray::fromStringList(MyZubbNotificationItem::groupNames(groups()))},
        {QStringLiteral("typeNames"), QJsonArray::fromStringList(MyZubbNotificationItem::typeNames(types()))},
        {QStringLiteral("newerThan"), newerThan()},
        {QStringLiteral("olderThan"), olderThan()}};
    sendJson(HttpMethod::Post, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void MyZubbNewNotificationsCountRequest::asynchronousParse(const QByteArray& data)
{
    // The number is read before the lock is taken, so count() waits only for the assignment.
    const qint64 count = talk::json::toInt64(dataToJson(data).object().value(QLatin1String("value")));
    QMutexLocker locker(mutex());
    m_count = count;
}

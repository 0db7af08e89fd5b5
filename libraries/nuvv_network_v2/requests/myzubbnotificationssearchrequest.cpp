/*
 * Fetches one page of a notification feed by posting the filter and the paging values as compact
 * JSON. sendRequest() builds the body from the inherited getters and the members here,
 * asynchronousParse() turns the reply into a page, and notification() returns a copy of it. The
 * page is shared between parsing and reading, so both sides take the mutex.
 */
#include "requests/myzubbnotificationssearchrequest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>

using Backend::MyZubbNotificationItem;

MyZubbNotificationsSearchRequest::MyZubbNotificationsSearchRequest(const QString& accountId,
                                                                   SessionManager* session)
    : MyZubbNotificationsFilterRequest(accountId, QStringLiteral("/accounts/%0/search/notifications3"),
                                       MyZubbNotificationsSearch, session)
{
}

void MyZubbNotificationsSearchRequest::setPageNumber(int pageNumber)
{
    m_pageNumber = pageNumber;
}

void MyZubbNotificationsSearchRequest::setPageSize(int pageSize)
{
    m_pageSize = pageSize;
}

void MyZubbNotificationsSearchRequest::setSkipMarkViewed(bool skip)
{
    m_skipMarkViewed = skip;
}

Backend::MyZubbNotification MyZubbNotificationsSearchRequest::notification() const
{
    QMutexLocker locker(mutex());
    return m_notification;
}

void MyZubbNotificationsSearchRequest::sendRequest()
{
    // These three keys are in every body, so a caller that sets no page size sends 0.
    QJsonObject body{{QStringLiteral("accountId"), accountId()},
                     {QStringLiteral("pageNumber"), m_pageNumber},
                     {QStringLiteral("pageSize"), m_pageSize}};
    // The masks are sent as lists of names, not as numbers. With newerThan at 1000 and the other
    // filters neutral, the body holds the three keys above and "newerThan".
    if (groups() != 0)
        body.insert(QStringLiteral("groupNames"), QJsonArray::fromStringList(MyZubbNotificationItem::groupNames(groups())));
    if (types() != 0)
        body.insert(QStringLiteral("typeNames"), QJsonArray::fromStringList(MyZubbNotificationItem::typeNames(types())));
    if (newerThan() != 0)
        body.insert(QStringLiteral("newerThan"), newerThan());
    if (olderThan() != 0)
        body.insert(QStringLiteral("olderThan"), olderThan());
    if (m_skipMarkViewed)
        body.insert(QStringLiteral("skipMarkViewed"), true);
    if (status() != MyZubbNotificationItem::UNKNOWN)
        body.insert(QStringLiteral("status"), MyZubbNotificationItem::statusName(status()));
    sendJson(HttpMethod::Post, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void MyZubbNotificationsSearchRequest::asynchronousParse(const QByteArray& data)
{
    // Filled as a local first, so the mutex is held just for the assignment and a reader cannot
    // see a half-filled page. A reply without a JSON object replaces the previous page too, as
    // fromJson() then gets an empty object.
    Backend::MyZubbNotification notification;
    notification.fromJson(dataToJson(data).object());
    QMutexLocker locker(mutex());
    m_notification = notification;
}

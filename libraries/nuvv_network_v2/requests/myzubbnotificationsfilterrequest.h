#pragma once

#include "backend/myzubbnotificationitem.h"
#include "requests/abstracthttprequest.h"

// The filter that the notification-feed search and count share: the account whose feed
// is read, the wanted status, group and type masks and the time bounds.
class MyZubbNotificationsFilterRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    void setStatus(Backend::MyZubbNotificationItem::Status status);
    // Masks of MyZubbNotificationItem::Group and ::Type bits.
    void setGroups(int groups);
    void setTypes(int types);
    // Milliseconds since the epoch; 0 leaves the bound open.
    void setNewerThan(qint64 newerThan);
    void setOlderThan(qint64 olderThan);

    QString accountId() const;
    Backend::MyZubbNotificationItem::Status status() const;
    int groups() const;
    int types() const;
    qint64 newerThan() const;
    qint64 olderThan() const;

protected:
    MyZubbNotificationsFilterRequest(const QString& accountId, const QString& pathPattern, int requestType,
                                     SessionManager* session);

private:
    QString m_accountId;
    Backend::MyZubbNotificationItem::Status m_status = Backend::MyZubbNotificationItem::UNKNOWN;
    int m_groups = 0;
    int m_types = 0;
    qint64 m_newerThan = 0;
    qint64 m_olderThan = 0;
};

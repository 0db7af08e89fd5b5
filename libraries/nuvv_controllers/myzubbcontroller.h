#pragma once

#include "backend/myzubbnotification.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class AbstractHttpRequest;
class MyZubbNotificationsSearchRequest;
class SessionManager;

// The notification feed of the signed-in user: fetches its pages, keeps the number of
// new notifications for the badge, marks them as viewed and deletes single ones.
// Nothing is sent while the account id is empty.
class MyZubbController : public QObject
{
    Q_OBJECT

public:
    explicit MyZubbController(SessionManager* sessionManager, QObject* parent = nullptr);
    ~MyZubbController() override;

    // Another id than the stored one first forgets the counters.
    void setAccountId(const QString& accountId);
    QString accountId() const { return m_accountId; }
    qulonglong unreadCount() const { return m_unreadCount; }
    // Creation time (milliseconds since the epoch) of the newest notification known to
    // be viewed.
    qint64 lastViewed() const { return m_lastViewed; }

    void requestRecentNotificationMyZubb(qint64 pageSize, int pageNumber, int groups, int types);
    void requestUnreadCountMyZubb();
    // Marks the new notifications as viewed; the count drops to 0 at once.
    void requestMarkAsViewed();
    void requestDeleteNotificationMyZubb(qint64 notificationId);
    void clear();

signals:
    // A page of the feed and the page number it was asked as; -1 for the page a marking
    // request brings, which is no page of the feed's paging.
    void myZubbRequestReceived(const Backend::MyZubbNotification& notification, int askedPage);
    void myZubbRequestSent();
    void myZubbRequestFailed();
    void unreadCountChanged(qulonglong count);

private:
    // A search of the notifications older than now; marking searches only the new ones.
    MyZubbNotificationsSearchRequest* newSearch(qint64 pageSize, int pageNumber, int groups, int types,
                                                 bool markViewed) const;
    // Sends the request; `ready` handles its reply. A failure is logged, and signalled
    // with `signalFailure`.
    void send(AbstractHttpRequest* request, const std::function<void()>& ready, const char* failureText,
              bool signalFailure);
    void pageReceived(const Backend::MyZubbNotification& page, bool onlyViewed, int askedPage);

    QPointer<SessionManager> m_sessionManager;
    QString m_accountId;
    qulonglong m_unreadCount = 0;
    qint64 m_lastViewed = 0;
};

#include "myzubbcontroller.h"

#include "requests/myzubbdeletenotificationsrequest.h"
#include "requests/myzubbnewnotificationscountrequest.h"
#include "requests/myzubbnotificationssearchrequest.h"
#include "util/serviceclock.h"
#include "util/logging.h"

#include <QDateTime>

#include <algorithm>

using Backend::MyZubbNotificationItem;

namespace {

constexpr int feedGroups = int(MyZubbNotificationItem::Group::AllGroups);
constexpr int feedTypes = int(MyZubbNotificationItem::Type::MyZubbTypes);

qint64 feedNow()
{
    return ServiceClock::nowUtcMs();
}

} // namespace

MyZubbController::MyZubbController(SessionManager* sessionManager, QObject* parent)
    : QObject(parent)
    , m_sessionManager(sessionManager)
{
}

MyZubbController::~MyZubbController() = default;

void MyZubbController::setAccountId(const QString& accountId)
{
    if (!m_accountId.isEmpty() && m_accountId != accountId)
        clear();
    m_accountId = accountId;
}

MyZubbNotificationsSearchRequest* MyZubbController::newSearch(qint64 pageSize, int pageNumber, int groups,
                                                              int types, bool markViewed) const
{
    auto* request = new MyZubbNotificationsSearchRequest(m_accountId, m_sessionManager);
    request->setGroups(groups);
    request->setTypes(types);
    request->setPageNumber(pageNumber);
    request->setPageSize(int(pageSize));
    request->setNewerThan(0);
    request->setOlderThan(feedNow());
    request->setSkipMarkViewed(!markViewed);
    if (markViewed)
        request->setStatus(MyZubbNotificationItem::NEW);
    return request;
}

void MyZubbController::send(AbstractHttpRequest* request, const std::function<void()>& ready, const char* failureText,
                            bool signalFailure)
{
    request->sendOnce(this, ready, [this, failureText, signalFailure] {
        qCDebug(lcNetwork) << failureText;
        if (signalFailure)
            emit myZubbRequestFailed();
    });
}

void MyZubbController::requestRecentNotificationMyZubb(qint64 pageSize, int pageNumber, int groups, int types)
{
    if (m_accountId.isEmpty())
        return;
    MyZubbNotificationsSearchRequest* request = newSearch(pageSize, pageNumber, groups, types, false);
    const auto ready = [this, request, pageNumber] {
        qCDebug(lcNetwork) << "MyZubbNotificationsSearchRequest ready";
        const Backend::MyZubbNotification page = request->notification();
        if (page.notifications().isEmpty()) {
            qCDebug(lcNetwork) << "MyZubbNotificationsSearchRequest with empty list:"
                               << QDateTime::fromMSecsSinceEpoch(m_lastViewed, Qt::UTC) << page.pageNumber()
                               << page.pageSize();
        }
        pageReceived(page, true, pageNumber);
    };
    send(request, ready, "MyZubbNotificationsSearchRequest failed", true);
    emit myZubbRequestSent();
}

void MyZubbController::requestUnreadCountMyZubb()
{
    if (m_accountId.isEmpty())
        return;
    auto* request = new MyZubbNewNotificationsCountRequest(m_accountId, m_sessionManager);
    request->setStatus(MyZubbNotificationItem::NEW);
    request->setGroups(feedGroups);
    request->setTypes(feedTypes);
    request->setNewerThan(m_lastViewed);
    request->setOlderThan(feedNow());
    const auto ready = [this, request] {
        qCDebug(lcNetwork) << "MyZubbNewNotificationsCountRequest ready";
        // A negative count from the service means nothing new; a count that fell to nothing
        // (every new one dismissed) is news too.
        const qulonglong count = qulonglong(std::max<qint64>(0, request->count()));
        if (count == m_unreadCount)
            return;
        m_unreadCount = count;
        emit unreadCountChanged(m_unreadCount);
    };
    send(request, ready, "MyZubbNewNotificationsCountRequest failed", true);
}

void MyZubbController::requestMarkAsViewed()
{
    if (!m_accountId.isEmpty()) {
        const qulonglong asked = m_unreadCount;
        MyZubbNotificationsSearchRequest* request = newSearch(qint64(asked), 0, feedGroups, feedTypes, true);
        const auto ready = [this, request, asked] {
            qCDebug(lcNetwork) << "MyZubbNotificationsSearchRequest (mark) ready:" << asked;
            pageReceived(request->notification(), false, -1);
        };
        send(request, ready, "MyZubbNotificationsSearchRequest failed", true);
    }
    m_unreadCount = 0;
    emit unreadCountChanged(0);
}

void MyZubbController::requestDeleteNotificationMyZubb(qint64 notificationId)
{
    if (m_accountId.isEmpty())
        return;
    auto* request = new MyZubbDeleteNotificationsRequest(m_accountId, QString::number(notificationId), m_sessionManager);
    // The dismissed notification may have been a new one: the badge asks again.
    send(request,
         [this] {
             qCDebug(lcNetwork) << "MyZubbDeleteNotificationsRequest ready";
             if (m_unreadCount != 0)
                 requestUnreadCountMyZubb();
         },
         "MyZubbDeleteNotificationsRequest failed", false);
}

void MyZubbController::clear()
{
    m_unreadCount = 0;
    m_lastViewed = 0;
    m_accountId.clear();
    emit unreadCountChanged(0);
}

// Fetched pages tell which notifications were viewed; a mark request's page holds the
// ones it has just marked, whatever status it shows.
void MyZubbController::pageReceived(const Backend::MyZubbNotification& page, bool onlyViewed, int askedPage)
{
    for (const MyZubbNotificationItem& item : page.notifications()) {
        if (!onlyViewed || item.status() == MyZubbNotificationItem::VIEWED)
            m_lastViewed = std::max(m_lastViewed, item.created());
    }
    emit myZubbRequestReceived(page, askedPage);
}

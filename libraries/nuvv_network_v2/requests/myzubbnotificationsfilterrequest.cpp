/*
 * Keeps the account id and the filter values that feed requests share; it sends and parses nothing
 * itself. A subclass passes up its path pattern and request type, callers fill the filter through
 * the setters, and the subclass reads it back through the getters when it builds its body. These
 * members are read and written without the mutex, so the filter should be complete before
 * sendRequest() is called.
 */
#include "requests/myzubbnotificationsfilterrequest.h"

#include "backendserverenvironment.h"
#include "requests/requestpath.h"

// The id is escaped before it replaces the pattern's place marker, so "a/b" becomes "a%2Fb" and
// stays one path segment. m_accountId keeps the unescaped id, which is the form a JSON body needs.
MyZubbNotificationsFilterRequest::MyZubbNotificationsFilterRequest(const QString& accountId,
                                                                   const QString& pathPattern, int requestType,
                                                                   SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::AccountNotifications,
                          pathPattern.arg(RequestPath::segment(accountId)), requestType)
    , m_accountId(accountId)
{
}

void MyZubbNotificationsFilterRequest::setStatus(Backend::MyZubbNotificationItem::Status status)
{
    m_status = status;
}

void MyZubbNotificationsFilterRequest::setGroups(int groups)
{
    m_groups = groups;
}

void MyZubbNotificationsFilterRequest::setTypes(int types)
{
    m_types = types;
}

void MyZubbNotificationsFilterRequest::setNewerThan(qint64 newerThan)
{
    m_newerThan = newerThan;
}

void MyZubbNotificationsFilterRequest::setOlderThan(qint64 olderThan)
{
    m_olderThan = olderThan;
}

QString MyZubbNotificationsFilterRequest::accountId() const
{
    return m_accountId;
}

Backend::MyZubbNotificationItem::Status MyZubbNotificationsFilterRequest::status() const
{
    return m_status;
}

int MyZubbNotificationsFilterRequest::groups() const
{
    return m_groups;
}

int MyZubbNotificationsFilterRequest::types() const
{
    return m_types;
}

qint64 MyZubbNotificationsFilterRequest::newerThan() const
{
    return m_newerThan;
}

qint64 MyZubbNotificationsFilterRequest::olderThan() const
{
    return m_olderThan;
}

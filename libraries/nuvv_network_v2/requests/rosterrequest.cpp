/*
 * Loads a whole roster with one GET and keeps it as a hash. The reply's array is converted by
 * RecordParse::accountsByJid() before the mutex is taken, so accounts() waits just for the
 * assignment; a reply without an array leaves the hash empty.
 */
#include "requests/rosterrequest.h"

#include "backendserverenvironment.h"
#include "requests/recordparse.h"

#include <QMutexLocker>

RosterRequest::RosterRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Account, QStringLiteral("/roster/get-full-roster"),
                          Roster)
{
}

QHash<QString, Backend::Account> RosterRequest::accounts() const
{
    QMutexLocker locker(mutex());
    return m_accounts;
}

void RosterRequest::sendRequest()
{
    sendJson(HttpMethod::Get);
}

void RosterRequest::asynchronousParse(const QByteArray& data)
{
    const auto accounts = RecordParse::accountsByJid(dataToJson(data).array());
    QMutexLocker locker(mutex());
    m_accounts = accounts;
}

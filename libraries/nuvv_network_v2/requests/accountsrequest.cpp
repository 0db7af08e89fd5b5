/*
 * Posts the user names to the account service and turns the JSON array of the reply into a hash by
 * JID. The hash is written on a pool thread, so both the parse and accounts() take mutex().
 */
#include "requests/accountsrequest.h"

#include "backendserverenvironment.h"
#include "requests/recordparse.h"

#include <QMutexLocker>

AccountsRequest::AccountsRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Account, QStringLiteral("/profile/fetch"), Accounts)
{
}

void AccountsRequest::setUsernames(const QStringList& usernames)
{
    m_usernames = usernames;
}

QStringList AccountsRequest::usernames() const
{
    return m_usernames;
}

QHash<QString, Backend::Account> AccountsRequest::accounts() const
{
    QMutexLocker locker(mutex());
    return m_accounts;
}

void AccountsRequest::sendRequest()
{
    sendJson(HttpMethod::Post, RecordParse::usernamesBody(m_usernames));
}

void AccountsRequest::asynchronousParse(const QByteArray& data)
{
    const auto accounts = RecordParse::accountsByJid(dataToJson(data).array());
    // Parsing is finished before the lock, so accounts() waits only for the assignment.
    QMutexLocker locker(mutex());
    m_accounts = accounts;
}

/*
 * Posts the account last given to setAccount to the account service as one JSON document. The body
 * is built at each send, so a later setAccount affects only the sends that follow it.
 */
#include "requests/updateownaccountrequest.h"

#include "backendserverenvironment.h"

#include <QJsonDocument>

UpdateOwnAccountRequest::UpdateOwnAccountRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Account, QStringLiteral("/registration/update-account"),
                          UpdateOwnAccount)
{
}

Backend::Account UpdateOwnAccountRequest::account() const
{
    return m_account;
}

void UpdateOwnAccountRequest::setAccount(const Backend::Account& account)
{
    m_account = account;
}

void UpdateOwnAccountRequest::sendRequest()
{
    sendJson(HttpMethod::Post, QJsonDocument(m_account.toJson()).toJson());
}

/*
 * Issues a PUT on the account's "emails" path at the registration service; it has no parse of its
 * own and keeps nothing from the reply.
 */
#include "requests/resendvalidateemailrequest.h"

#include "backendserverenvironment.h"

ResendValidateEmailRequest::ResendValidateEmailRequest(const QString& accountId, SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Registration,
                          QStringLiteral("/accounts/%1/emails").arg(accountId), ResendValidateEmail)
{
}

void ResendValidateEmailRequest::sendRequest()
{
    sendJson(HttpMethod::Put);
}

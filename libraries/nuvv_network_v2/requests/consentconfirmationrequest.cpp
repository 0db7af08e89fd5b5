/*
 * Posts to the consent service without a path or body of its own and keeps nothing from the reply.
 */
#include "requests/consentconfirmationrequest.h"

#include "backendserverenvironment.h"

ConsentConfirmationRequest::ConsentConfirmationRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Consent, QString(), ConsentConfirmation)
{
}

void ConsentConfirmationRequest::sendRequest()
{
    sendJson(HttpMethod::Post);
}

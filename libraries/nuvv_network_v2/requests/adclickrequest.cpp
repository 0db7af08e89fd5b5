/*
 * Reports the click with a GET that carries no body.
 */
#include "requests/adclickrequest.h"

AdClickRequest::AdClickRequest(SessionManager* session)
    : AdvertisingRequest(session, QStringLiteral("/desktop/click/register/COMP"), AdClick)
{
}

void AdClickRequest::sendRequest()
{
    sendJson(HttpMethod::Get);
}

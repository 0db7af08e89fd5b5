/*
 * Issues a DELETE on an account's earnings delta at the wallet service; the id is escaped to stay
 * one path segment, and no reply data is kept here.
 */
#include "requests/resetearningsdeltarequest.h"

#include "backendserverenvironment.h"
#include "requests/requestpath.h"

ResetEarningsDeltaRequest::ResetEarningsDeltaRequest(const QString& accountId, SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Wallet,
                          QStringLiteral("/accounts/%0/earnings/delta").arg(RequestPath::segment(accountId)),
                          ResetEarningsDelta)
{
}

void ResetEarningsDeltaRequest::sendRequest()
{
    sendJson(HttpMethod::Delete);
}

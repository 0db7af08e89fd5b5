/*
 * Issues a DELETE on "/delta" at the network service; the path names no account, so none is passed
 * in.
 */
#include "requests/resetnetworkdeltarequest.h"

#include "backendserverenvironment.h"

ResetNetworkDeltaRequest::ResetNetworkDeltaRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Network, QStringLiteral("/delta"), ResetNetworkDelta)
{
}

void ResetNetworkDeltaRequest::sendRequest()
{
    sendJson(HttpMethod::Delete);
}

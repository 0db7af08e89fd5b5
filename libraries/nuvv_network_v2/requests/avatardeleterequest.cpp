/*
 * Posts an empty body to the avatar service's delete path; the body names no user.
 */
#include "requests/avatardeleterequest.h"

#include "backendserverenvironment.h"

AvatarDeleteRequest::AvatarDeleteRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Avatar, QStringLiteral("/delete"), AvatarDelete)
{
}

void AvatarDeleteRequest::sendRequest()
{
    sendJson(HttpMethod::Post);
}

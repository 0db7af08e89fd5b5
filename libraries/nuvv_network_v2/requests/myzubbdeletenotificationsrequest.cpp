/*
 * Sends a bodiless DELETE whose path alone names the account and the notification.
 */
#include "requests/myzubbdeletenotificationsrequest.h"

#include "backendserverenvironment.h"
#include "requests/requestpath.h"

// Both ids are filled in by one arg() call. With two chained calls, a "%1" inside the first id
// would be taken for the second marker.
MyZubbDeleteNotificationsRequest::MyZubbDeleteNotificationsRequest(const QString& accountId,
                                                                   const QString& notificationId,
                                                                   SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::AccountNotifications,
                          QStringLiteral("/accounts/%0/notifications2/%1")
                              .arg(RequestPath::segment(accountId), RequestPath::segment(notificationId)),
                          MyZubbDeleteNotifications)
{
}

void MyZubbDeleteNotificationsRequest::sendRequest()
{
    sendJson(HttpMethod::Delete);
}

/*
 * Sorts failed replies of the advertising service by status, leaving all but 429 to the base
 * class.
 */
#include "requests/advertisingrequest.h"

#include "backendserverenvironment.h"

namespace {

constexpr int tooManyRequests = 429;

} // namespace

AdvertisingRequest::AdvertisingRequest(SessionManager* session, const QString& path, int requestType)
    : AbstractHttpRequest(session, BackendServerEnvironment::Advertising, path, requestType)
{
}

void AdvertisingRequest::handleReplyError()
{
    // No parse is started on this way out, so the results a subclass stored earlier stay.
    if (httpStatusCode() == tooManyRequests) {
        emit replyReady();
        return;
    }
    AbstractHttpRequest::handleReplyError();
}

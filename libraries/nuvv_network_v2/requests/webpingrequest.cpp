/*
 * Sends a GET that bypasses the cache and counts only a 204 as success. On failure an unknown host
 * ends the ping, an answer with another status is first reported as a portal, and the base class
 * does the rest.
 */
#include "requests/webpingrequest.h"

#include "sessionmanager.h"

#include <QNetworkAccessManager>

WebPingRequest::WebPingRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::WebPing, QString(), WebPing)
{
    // The abort ends the ping as canceled; timedOut() keeps why.
    connect(this, &AbstractHttpRequest::replyTimeout, this, [this] {
        // Set before abort(), so slots that run during the abort already see timedOut() as true.
        m_timedOut = true;
        abort();
    });
}

bool WebPingRequest::timedOut() const
{
    return m_timedOut;
}

bool WebPingRequest::acceptsStatus(int status) const
{
    return status == 204;
}

void WebPingRequest::sendRequest()
{
    if (!readyToSend())
        return;
    QNetworkRequest request = createRequest(QStringLiteral("application/json"));
    // A cached reply would say nothing about the present network, so the cache is neither read nor
    // filled.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    setNetworkReply(session()->networkAccessManager()->get(request));
}

void WebPingRequest::handleReplyError()
{
    if (networkError() == QNetworkReply::HostNotFoundError) {
        emit attemptUnanswered();
        emit replyFailed();
        return;
    }
    // No network error here means that a page did arrive, but with a refused status, such as a 200
    // login page or a 302.
    if (networkError() == QNetworkReply::NoError)
        emit portalAnswered(redirectionTarget());
    AbstractHttpRequest::handleReplyError();
}

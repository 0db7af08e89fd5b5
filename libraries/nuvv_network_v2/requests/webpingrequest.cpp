#include "requests/webpingrequest.h"

#include "sessionmanager.h"

#include <QNetworkAccessManager>

WebPingRequest::WebPingRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::WebPing, QString(), WebPing)
{
}

void WebPingRequest::sendRequest()
{
    if (!readyToSend())
        return;
    QNetworkRequest request = createRequest(QStringLiteral("application/json"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    setNetworkReply(session()->networkAccessManager()->get(request));
}

void WebPingRequest::handleReplyError()
{
    if (networkError() == QNetworkReply::HostNotFoundError) {
        emit replyFailed();
        return;
    }
    AbstractHttpRequest::handleReplyError();
}

#pragma once

#include "requests/abstracthttprequest.h"
#include "sessionmanager.h"

#include <QJsonDocument>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrl>

#include <memory>

// The client's side of the development service in the suites: its request classes and
// raw HTTP requests.
namespace DevServiceClient {

// Sends `request` and waits for its end; true when it ended in replyReady.
inline bool finished(AbstractHttpRequest* request)
{
    QSignalSpy ready(request, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(request, &AbstractHttpRequest::replyFailed);
    QMetaObject::invokeMethod(request, "sendRequest");
    while (ready.isEmpty() && failed.isEmpty()) {
        if (!ready.wait(10000))
            break;
    }
    return !ready.isEmpty();
}

// A Connected session signed in with the account's password, holding its own account
// and token (no engine: the chat half is not logged in); null when the sign-in failed.
inline std::unique_ptr<SessionManager> signedInSession(const QString& username, const QString& password)
{
    std::unique_ptr<SessionManager> session(new SessionManager(BackendServerEnvironment::LiveBackend, QStringLiteral("agent")));
    session->setUsername(username);
    session->setPassword(password);
    QSignalSpy received(session.get(), &SessionManager::ownAccountReceived);
    session->login();
    if (!received.wait(10000) || session->authToken().isEmpty())
        return nullptr;
    session->setSessionState(SessionManager::Connected);
    return session;
}

struct RawAnswer
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Waits for `reply` and takes its answer.
inline RawAnswer answerOf(QNetworkReply* reply)
{
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        done.wait(10000);
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
}

// A JSON request to `path` (with its query) of `origin`, with `token` unless it is null.
inline RawAnswer send(QNetworkAccessManager& network, const QUrl& origin, const QByteArray& method, const QString& path,
                      const QByteArray& body, const QByteArray& token)
{
    const QUrl url = origin.resolved(QUrl(path));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isNull())
        request.setRawHeader("Authorization", "NUVVAUTH: " + token);
    // The client sends no body with a GET, and the service does not read one.
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, method == "GET" ? QByteArray() : body));
    return answerOf(reply.get());
}

// Fields of a cloud upload form, in the order they are posted.
using FormFields = QList<QPair<QByteArray, QByteArray>>;

// Posts an upload form to the cloud storage of `origin`.
inline RawAnswer postForm(QNetworkAccessManager& network, const QUrl& origin, const FormFields& fields)
{
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& entry : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + entry.first + '"');
        part.setBody(entry.second);
        multipart->append(part);
    }
    std::unique_ptr<QNetworkReply> reply(network.post(QNetworkRequest(origin.resolved(QUrl(QStringLiteral("/storage/")))), multipart));
    multipart->setParent(reply.get());
    return answerOf(reply.get());
}

// A token of the account, from the sign-in endpoint.
inline QByteArray rawToken(QNetworkAccessManager& network, const QUrl& origin, const QString& username,
                           const QString& password)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("username"), username},
                                                      {QStringLiteral("password"), password}})
                                .toJson();
    const RawAnswer answer = send(network, origin, "POST", QStringLiteral("/v3/authentication/signin4"), body, QByteArray());
    return answer.json().value(QStringLiteral("account")).toObject().value(QStringLiteral("token")).toString().toUtf8();
}

} // namespace DevServiceClient

#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QMutex;
class SessionManager;
class AbstractHttpRequestPrivate;

// Base of every call to the service's REST endpoints. It builds the request (target,
// identification, authorisation, content negotiation, entity tag), sends it through
// the session's network access manager, watches it with a repeating timeout, re-sends
// failures after growing delays, waits for a new token after 401/403, and parses the
// reply body on the GUI thread or on the global thread pool. A request ends with
// exactly one of replyReady and replyFailed.
class AbstractHttpRequest : public QObject
{
    Q_OBJECT

public:
    // One number per request class; it decides the header rule, the 401/403 handling
    // and where the reply is parsed.
    enum RequestType {
        MarkAsSpam = 0,
        Roster = 1,
        Accounts = 2,
        Authentication = 3,
        Avatars = 5,
        AvatarDelete = 6,
        AvatarUpload = 7,
        WebPing = 8,
        UserLog = 9,
        Languages = 10,
        GiphyStickers = 11,
        FileDownload = 12,
        Countries = 13,
        CallRates = 14,
        UpdateOwnAccount = 15,
        CombinedEarnings = 16,
        Balance = 17,
        EarningsBalance = 18,
        ResetEarningsDelta = 19,
        EarningsHistory = 20,
        NetworkSize = 21,
        ResetNetworkDelta = 22,
        UnifiedAccountsSearch = 23,
        DoGoodStatus = 24,
        DoGoodHistory = 25,
        UpdatePrivacySettings = 26,
        S3CreateMediaMetaData = 27,
        S3UploadMedia = 28,
        ResendValidateEmail = 30,
        BugReport = 31,
        CallQualityFeedback = 32,
        MyZubbNewNotificationsCount = 33,
        MyZubbNotificationsSearch = 34,
        MyZubbDeleteNotifications = 35,
        AnalyticsPersonalProfileEvent = 36,
        AnalyticsClientEvent = 37,
        AdClick = 38,
        AdImpression = 39,
        AdList = 40,
        ConsentConfirmation = 41,
    };
    Q_ENUM(RequestType)

    // The request's URL is the base of `serviceId` in the session's service table
    // followed by `path` (service 0: `path` is the whole URL).
    AbstractHttpRequest(SessionManager* session, int serviceId, const QString& path, int requestType);
    ~AbstractHttpRequest() override;

    // Types that carry the session token and wait for a new one after 401/403.
    static bool isAuthorisedType(int requestType);

    int requestId() const;
    int requestType() const;
    QString url() const;
    QNetworkReply::NetworkError networkError() const;
    // The user-facing text of the last failure, filled by the request classes.
    QString errorMessage() const;
    QByteArray eTag() const;
    // Sent as "If-None-Match" with the next request.
    void setETag(const QByteArray& etag);
    int retryCount() const;
    int timeout() const;

    // -1 without a reply, 0 when the reply has no status.
    int httpStatusCode() const;
    QString redirectionTarget() const;
    QByteArray rawHeader(const QByteArray& name) const;
    // The reply's "ETag" equals `etag`, weak markers ("W/") aside. A reply without an
    // ETag never equals.
    bool isETagEqual(const QByteArray& etag) const;
    bool isRunning() const;
    QByteArray readReplyData();

    // Sends the request and lets it go after its end: `finished` runs on replyReady,
    // `failed` on replyFailed, only one of them and once. Both run only while `context`
    // lives (null: the request itself); when it dies first the request is let go
    // unanswered.
    void sendOnce(QObject* context, const std::function<void()>& finished,
                  const std::function<void()>& failed = std::function<void()>());
    // Lets the request go unanswered: `receiver` (null: everyone) hears nothing more of
    // it, even of the failure its abort reports, and it is deleted.
    void dropUnanswered(QObject* receiver);

signals:
    void replyReady();
    void replyFailed();
    void replyUnauthorized();
    void replyTimeout();
    // One attempt found no service: the connection was refused or reset, an error status
    // that is not the request's own answer came, or no reply came in time. The request
    // goes on as it would; owners that tell the user listen.
    void attemptUnanswered();
    // One attempt was answered that the service is busy (503 or 429); the request goes on as
    // it would.
    void attemptBusy();

public slots:
    void setRetryCount(int count);
    void setRetryDelays(const QVector<int>& msecsDelays);
    virtual void sendRequest() = 0;
    // Applies only while no timeout runs, and only for 0 ms or more.
    void setTimeout(int msecs);
    void abort();
    void retry();
    void handleTimeout();
    void replyFinished();
    void replySslErrors(const QList<QSslError>& errors);

protected:
    SessionManager* session() const;
    // Guards the parse results of the request classes.
    QMutex* mutex() const;
    void setErrorMessage(const QString& message);

    QNetworkRequest createRequest(const QString& contentType, const QString& accept = QString()) const;
    enum class HttpMethod { Get, Post, Put, Delete };
    // The common sendRequest of the JSON requests: content type and Accept
    // "application/json", `body` sent with `method` through the session (a DELETE
    // carries no body).
    void sendJson(HttpMethod method, const QByteArray& body = QByteArray());
    // Called before a send makes its reply: false when the request has already failed
    // (no session, or a session state that carries no traffic; a web ping always goes).
    bool readyToSend();
    // Every send ends here: the reply replaces the previous one; null fails the request.
    void setNetworkReply(QNetworkReply* reply);
    // Null for empty data or text that is not JSON.
    QJsonDocument dataToJson(const QByteArray& data) const;

    // The HTTP statuses this request takes as its answer: 2xx and 3xx; any other reply
    // goes to handleReplyError().
    virtual bool acceptsStatus(int status) const;
    // A failed reply: 401/403 of an authorised type waits for a new token, a cancel
    // fails, anything else is retried (a network error or error status reported as
    // attemptUnanswered or attemptBusy first).
    virtual void handleReplyError();
    // Runs on the global thread pool; results are stored under mutex().
    virtual void asynchronousParse(const QByteArray& data);
    // Called by asynchronousParse for a body it cannot use: the request then ends with
    // replyFailed instead of replyReady.
    void setReplyMalformed();
    // Runs on the GUI thread for the types that parse there; may emit replyFailed.
    virtual void synchronousParse(const QByteArray& data);

private:
    void dropReply();
    void resumeAfterTokenRefresh();
    void failAfterTokenRefresh();

    std::unique_ptr<AbstractHttpRequestPrivate> d;
};

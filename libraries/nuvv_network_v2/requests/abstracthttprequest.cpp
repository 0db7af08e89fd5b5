/*
 * Carries one HTTP request through its attempts to replyReady or replyFailed. sendJson passes an
 * attempt to the session's network manager, and setNetworkReply watches the reply and starts the
 * timeout. replyFinished then sorts the outcome: an accepted body is parsed on the request's own
 * thread or in the pool, and anything else goes to handleReplyError, which waits for a new token,
 * fails at once or has RetryTimer call sendRequest again. The pool parse reports back through an
 * atomic flag and its watcher, so the signals leave from the request's thread.
 */
#include "requests/abstracthttprequest.h"

#include "backendserverenvironment.h"
#include "requests/retrytimer.h"
#include "sessionmanager.h"
#include "util/logging.h"
#include "util/timing.h"

#include <QAtomicInt>
#include <QFutureWatcher>
#include <QMetaEnum>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

namespace {

// Atomic, so requests created on different threads still get distinct ids.
QAtomicInt nextRequestId(0);

constexpr int defaultTimeoutMs = 5000;

// The types whose replies are small or must be handled at once.
bool parsesOnGuiThread(int requestType)
{
    switch (requestType) {
    case AbstractHttpRequest::AvatarDelete:
    case AbstractHttpRequest::AvatarUpload:
    case AbstractHttpRequest::FileDownload:
    case AbstractHttpRequest::S3UploadMedia:
    case AbstractHttpRequest::AnalyticsPersonalProfileEvent:
    case AbstractHttpRequest::AnalyticsClientEvent:
    // Its answer brings the login form: no turn through a worker thread and back.
    case AbstractHttpRequest::WebPing:
        return true;
    default:
        return false;
    }
}

// The session states in which readyToSend() refuses to send anything but a WebPing.
bool carriesNoTraffic(SessionManager::SessionState state)
{
    return state == SessionManager::NotReachable || state == SessionManager::CheckingReachability
        || state == SessionManager::ReconnectingToJabber;
}

// Turns W/"abc" into "abc", so weak and strong forms of a tag compare equal.
QByteArray withoutWeakMarker(QByteArray etag)
{
    if (etag.startsWith("W/"))
        etag.remove(0, 2);
    return etag;
}

const char* errorName(QNetworkReply::NetworkError error)
{
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    // valueToKey gives null for a value the enum does not name.
    return name ? name : "UnknownError";
}

} // namespace

class AbstractHttpRequestPrivate
{
public:
    // Weak, since the session may go first; users of it check for null.
    QPointer<SessionManager> session;
    QMutex mutex;
    QPointer<QNetworkReply> reply;
    // The outcome of the latest attempt, cleared by dropReply() before the next one.
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QTimer* timeoutTimer = nullptr;
    RetryTimer* retryTimer = nullptr;
    QString url;
    QString errorMessage;
    QFutureWatcher<void> parseWatcher;
    // Sent as If-None-Match when not empty; it is kept across attempts.
    QByteArray etag;
    int requestId = 0;
    int requestType = 0;
    // Refused with 401/403 and waiting for the session's new token.
    bool awaitingToken = false;
    // replyFailed was emitted since the reply finished.
    bool failureReported = false;
    // The pool parse found a body it cannot use.
    QAtomicInt replyMalformed;
};

AbstractHttpRequest::AbstractHttpRequest(SessionManager* session, int serviceId, const QString& path,
                                         int requestType)
    : QObject(session)
    , d(new AbstractHttpRequestPrivate)
{
    d->session = session;
    d->requestType = requestType;

    d->timeoutTimer = new QTimer(this);
    // Repeats, so a reply that stays silent is reported again after each further interval.
    d->timeoutTimer->setSingleShot(false);
    connect(d->timeoutTimer, &QTimer::timeout, this, &AbstractHttpRequest::handleTimeout);
    d->retryTimer = new RetryTimer(this);
    connect(d->retryTimer, &RetryTimer::timeout, this, &AbstractHttpRequest::sendRequest);

    d->requestId = nextRequestId.fetchAndAddOrdered(1);
    setTimeout(defaultTimeoutMs);

    // Notes every failure, so replyFinished can tell whether a synchronous parse has already
    // reported one.
    connect(this, &AbstractHttpRequest::replyFailed, this, [this] { d->failureReported = true; });

    if (session) {
        d->url = session->backendServerEnvironment()->serviceUrl(serviceId) + path;
        // Only types that send a token take part in the refresh: a refusal asks the session for a
        // new one, and its answer resumes or fails the request.
        if (isAuthorisedType(requestType)) {
            connect(this, &AbstractHttpRequest::replyUnauthorized, session, &SessionManager::refreshToken);
            connect(session, &SessionManager::tokenRefreshed, this, &AbstractHttpRequest::resumeAfterTokenRefresh);
            connect(session, &SessionManager::tokenRefreshFailed, this,
                    &AbstractHttpRequest::failAfterTokenRefresh);
        }
        session->registerRequest(this);
    }

    // Runs on the request's thread once the pool parse is over. The parse only sets a flag, and
    // the choice between the two signals is made here.
    connect(&d->parseWatcher, &QFutureWatcher<void>::finished, this, [this] {
        if (d->replyMalformed.loadAcquire()) {
            qCWarning(lcBackend) << "Request" << d->requestId << this << "reply malformed";
            emit replyFailed();
        } else {
            emit replyReady();
        }
    });
}

AbstractHttpRequest::~AbstractHttpRequest()
{
    if (d->session)
        d->session->unregisterRequest(this);
    d->timeoutTimer->stop();
    d->retryTimer->stop();
    d->parseWatcher.waitForFinished();
    if (d->reply) {
        // Disconnected first, so a reply that ends while being deleted does not call into a
        // request that is being destroyed.
        disconnect(d->reply, nullptr, this, nullptr);
        delete d->reply;
    }
}

// Types not listed count as authorised, so a new type sends the session's token unless it is added
// here.
bool AbstractHttpRequest::isAuthorisedType(int requestType)
{
    switch (requestType) {
    case Authentication:
    case WebPing:
    case GiphyStickers:
    case FileDownload:
    case S3UploadMedia:
        return false;
    default:
        return true;
    }
}

int AbstractHttpRequest::requestId() const
{
    return d->requestId;
}

int AbstractHttpRequest::requestType() const
{
    return d->requestType;
}

QString AbstractHttpRequest::url() const
{
    return d->url;
}

QNetworkReply::NetworkError AbstractHttpRequest::networkError() const
{
    return d->networkError;
}

QString AbstractHttpRequest::errorMessage() const
{
    return d->errorMessage;
}

QByteArray AbstractHttpRequest::eTag() const
{
    return d->etag;
}

void AbstractHttpRequest::setETag(const QByteArray& etag)
{
    d->etag = etag;
}

int AbstractHttpRequest::retryCount() const
{
    return d->retryTimer->retryCount();
}

int AbstractHttpRequest::timeout() const
{
    return d->timeoutTimer->interval();
}

// Gives -1 without a reply and 0 when the reply ended before any HTTP status arrived;
// acceptsStatus() takes neither.
int AbstractHttpRequest::httpStatusCode() const
{
    if (!d->reply)
        return -1;
    return d->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString AbstractHttpRequest::redirectionTarget() const
{
    if (!d->reply)
        return QString();
    return d->reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().toString();
}

QByteArray AbstractHttpRequest::rawHeader(const QByteArray& name) const
{
    return d->reply ? d->reply->rawHeader(name) : QByteArray();
}

bool AbstractHttpRequest::isETagEqual(const QByteArray& etag) const
{
    // Without a tag the reply cannot tell that nothing changed.
    const QByteArray received = withoutWeakMarker(rawHeader("ETag"));
    return !received.isEmpty() && received == withoutWeakMarker(etag);
}

// Also false between two attempts, when the request is waiting for the retry timer or a token.
bool AbstractHttpRequest::isRunning() const
{
    return d->reply && d->reply->isRunning();
}

// Takes the bytes out of the reply: what is read here is missing from the body that replyFinished
// passes to the parse.
QByteArray AbstractHttpRequest::readReplyData()
{
    return d->reply && d->reply->isOpen() ? d->reply->readAll() : QByteArray();
}

void AbstractHttpRequest::setRetryCount(int count)
{
    d->retryTimer->setRetryCount(count);
}

void AbstractHttpRequest::setRetryDelays(const QVector<int>& msecsDelays)
{
    d->retryTimer->setRetryDelays(msecsDelays);
}

// Ignored while an attempt is being timed and for negative values. Values from 1000 up go through
// Timing::scaled, so 800 stays 800 and timeout() may return something other than what was set for
// 5000.
void AbstractHttpRequest::setTimeout(int msecs)
{
    if (d->timeoutTimer->isActive() || msecs < 0)
        return;
    d->timeoutTimer->setInterval(msecs >= 1000 ? Timing::scaled(msecs) : msecs);
}

// Ends the request with replyFailed if it is running or waiting. A running reply gets there
// through its finished signal and replyFinished; a waiting one is failed directly. An idle request
// emits nothing.
void AbstractHttpRequest::abort()
{
    // A request between two attempts has no running reply but still owes its owner an end.
    const bool pending = d->retryTimer->isActive() || d->awaitingToken;
    d->timeoutTimer->stop();
    d->retryTimer->stop();
    d->awaitingToken = false;
    d->parseWatcher.waitForFinished();
    if (d->reply && d->reply->isRunning()) {
        d->reply->abort();
    } else if (pending) {
        d->networkError = QNetworkReply::OperationCanceledError;
        emit replyFailed();
    }
}

// Sends the request and runs exactly one of the two actions, unless `context` dies first, and then
// deletes the request. `failed` may run before this method returns, for example when the session
// is offline.
void AbstractHttpRequest::sendOnce(QObject* context, const std::function<void()>& finished,
                                   const std::function<void()>& failed)
{
    // A request may be failed again after its end (an abort), so one flag guards both ends.
    auto ended = std::make_shared<bool>(false);
    const auto end = [this, ended](const std::function<void()>& action) {
        if (*ended)
            return;
        *ended = true;
        // Deletion waits for the event loop, so the action below can still read results from the
        // request.
        deleteLater();
        if (action)
            action();
    };
    QObject* receiver = context ? context : this;
    connect(this, &AbstractHttpRequest::replyReady, receiver, [end, finished] { end(finished); });
    connect(this, &AbstractHttpRequest::replyFailed, receiver, [end, failed] { end(failed); });
    if (context && context != this) {
        // The context's connections vanish with it, and the request would then have nobody left to
        // delete it.
        connect(context, &QObject::destroyed, this, [this, ended] {
            *ended = true;
            deleteLater();
        });
    }
    // Last, because sending can emit replyFailed at once and the connections must be in place by
    // then.
    sendRequest();
}

// Disconnecting comes before abort(), which would otherwise run the receiver's failure callback.
// That also cuts the clean-up set up by sendOnce, hence the deletion here.
void AbstractHttpRequest::dropUnanswered(QObject* receiver)
{
    if (receiver)
        disconnect(this, nullptr, receiver, nullptr);
    else
        disconnect();
    abort();
    deleteLater();
}

// Schedules the next attempt after RetryTimer's delay, or fails the request when no attempts are
// left. Clearing the token flag keeps a later refresh from starting a second attempt.
void AbstractHttpRequest::retry()
{
    d->timeoutTimer->stop();
    d->retryTimer->stop();
    d->awaitingToken = false;
    if (!d->retryTimer->hasAttemptsLeft()) {
        emit replyFailed();
        return;
    }
    qCDebug(lcBackend) << "Request" << d->requestId << this << " stalled. Attempts: "
                       << d->retryTimer->currentAttempt() << "Delay: " << d->retryTimer->nextDelay();
    d->retryTimer->scheduleNextAttempt();
}

// Only reports: the reply keeps running and may still succeed, and whoever listens decides whether
// to abort.
void AbstractHttpRequest::handleTimeout()
{
    qCDebug(lcBackend) << "Request " << d->requestId << this << " timeout";
    d->networkError = QNetworkReply::TimeoutError;
    emit attemptUnanswered();
    emit replyTimeout();
}

void AbstractHttpRequest::replyFinished()
{
    d->timeoutTimer->stop();
    d->retryTimer->stop();
    QNetworkReply* reply = d->reply;
    if (!reply)
        return;

    // Read before the next line overwrites it. An abort after a timeout is logged as a failure
    // rather than a cancellation; both end in replyFailed.
    const bool timedOut = d->networkError == QNetworkReply::TimeoutError;
    d->networkError = reply->error();
    const int status = httpStatusCode();
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();

    if (d->networkError == QNetworkReply::OperationCanceledError && !timedOut) {
        // Ended on purpose (the network changed, the user signed out): nothing went wrong.
        qCDebug(lcBackend).nospace() << "[CANCELED] Request " << d->requestId << " " << this;
        handleReplyError();
        return;
    }
    if (!acceptsStatus(status) || d->networkError != QNetworkReply::NoError) {
        qCWarning(lcBackend).nospace() << "[FAILED] Request " << d->requestId << " " << this << " Error "
                                       << errorName(d->networkError) << " reply " << reply->errorString()
                                       << " HttpStatus " << status << " Payload " << body;
        handleReplyError();
        return;
    }

    qCDebug(lcBackend).nospace() << "[FINISHED] Request " << d->requestId << " " << this << " HttpStatus "
                                 << status;
    if (parsesOnGuiThread(d->requestType)) {
        // Cleared just before the parse, so only a failure emitted by synchronousParse itself
        // holds back replyReady.
        d->failureReported = false;
        synchronousParse(body);
        if (!d->failureReported)
            emit replyReady();
        return;
    }
    // Reset before the parse starts, or a malformed body from an earlier attempt would fail this
    // one.
    d->replyMalformed.storeRelease(0);
    // The body is captured by value, so the worker does not touch the reply, which belongs to this
    // thread.
    d->parseWatcher.setFuture(QtConcurrent::run([this, body] { asynchronousParse(body); }));
}

void AbstractHttpRequest::replySslErrors(const QList<QSslError>& errors)
{
    // Never ignored: the reply then fails and takes the usual error road.
    for (const QSslError& error : errors)
        qCWarning(lcBackend) << "Request " << d->requestId << this << " Error " << error.errorString();
}

SessionManager* AbstractHttpRequest::session() const
{
    return d->session;
}

QMutex* AbstractHttpRequest::mutex() const
{
    return &d->mutex;
}

void AbstractHttpRequest::setErrorMessage(const QString& message)
{
    d->errorMessage = message;
}

// Meant for the pool parse: it leaves a mark for the watcher instead of emitting from the worker
// thread.
void AbstractHttpRequest::setReplyMalformed()
{
    d->replyMalformed.storeRelease(1);
}

// Reads the token from the session at this moment, so an attempt built after a refresh carries the
// new one. Without `accept`, the content type is asked for in return as well.
QNetworkRequest AbstractHttpRequest::createRequest(const QString& contentType, const QString& accept) const
{
    QNetworkRequest request{QUrl(d->url)};
    request.setAttribute(QNetworkRequest::User, d->requestId);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (d->session) {
        request.setHeader(QNetworkRequest::UserAgentHeader, d->session->userAgent());
        if (isAuthorisedType(d->requestType))
            request.setRawHeader("Authorization", QStringLiteral("NUVVAUTH: ").append(d->session->authToken()).toUtf8());
    }
    const QString acceptType = accept.isEmpty() ? contentType : accept;
    if (!acceptType.isEmpty())
        request.setRawHeader("Accept", acceptType.toUtf8());
    if (!d->etag.isEmpty())
        request.setRawHeader("If-None-Match", d->etag);
    return request;
}

void AbstractHttpRequest::sendJson(HttpMethod method, const QByteArray& body)
{
    // Past this check the session exists. When it fails, replyFailed has already been emitted.
    if (!readyToSend())
        return;
    const QNetworkRequest request = createRequest(QStringLiteral("application/json"));
    QNetworkAccessManager* manager = d->session->networkAccessManager();
    switch (method) {
    case HttpMethod::Get:
        setNetworkReply(manager->get(request));
        break;
    case HttpMethod::Post:
        setNetworkReply(manager->post(request, body));
        break;
    case HttpMethod::Put:
        setNetworkReply(manager->put(request, body));
        break;
    case HttpMethod::Delete:
        setNetworkReply(manager->deleteResource(request));
        break;
    }
}

// Refuses an attempt without a session or while the session carries no traffic. Either refusal
// emits replyFailed directly and schedules no retry.
bool AbstractHttpRequest::readyToSend()
{
    if (!d->session) {
        setNetworkReply(nullptr);
        return false;
    }
    if (d->requestType == WebPing || !carriesNoTraffic(d->session->sessionState()))
        return true;
    // Refused before a reply exists: an aborted reply may still reach the wire on a
    // connection its manager keeps open.
    dropReply();
    // Set after dropReply(), which resets the error to NoError.
    d->networkError = QNetworkReply::OperationCanceledError;
    qCWarning(lcNetwork) << "No internet connection. Aborting a request" << d->requestId << this;
    emit replyFailed();
    return false;
}

// Clears what the previous attempt left, so its error, message or token wait cannot be taken for
// the next one's.
void AbstractHttpRequest::dropReply()
{
    // The parse reads the previous reply.
    d->parseWatcher.waitForFinished();
    if (d->reply) {
        // A late finish of the old reply would otherwise be handled as the end of the new attempt.
        disconnect(d->reply, &QNetworkReply::finished, this, &AbstractHttpRequest::replyFinished);
        disconnect(d->reply, &QNetworkReply::sslErrors, this, &AbstractHttpRequest::replySslErrors);
        // Deferred, as a signal of this very reply may still be on the call stack.
        d->reply->deleteLater();
        d->reply = nullptr;
    }
    d->networkError = QNetworkReply::NoError;
    d->errorMessage.clear();
    d->awaitingToken = false;
}

// Takes ownership of the reply and starts timing it. A null reply fails the request with
// networkError() still at NoError.
void AbstractHttpRequest::setNetworkReply(QNetworkReply* reply)
{
    dropReply();
    d->reply = reply;
    if (!reply) {
        qCWarning(lcNetwork) << "Bad request" << d->requestId << this;
        emit replyFailed();
        return;
    }
    reply->setParent(this);
    connect(reply, &QNetworkReply::finished, this, &AbstractHttpRequest::replyFinished);
    connect(reply, &QNetworkReply::sslErrors, this, &AbstractHttpRequest::replySslErrors);
    d->timeoutTimer->start();
}

// Empty and malformed input both give a null document; only the malformed one is logged.
QJsonDocument AbstractHttpRequest::dataToJson(const QByteArray& data) const
{
    if (data.isEmpty())
        return QJsonDocument();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        qCDebug(lcBackend) << "Request " << d->requestId << this << " Error " << error.errorString();
    return document;
}

// Redirects and 304 count as success: a 304 answer to If-None-Match reaches the parse with an
// empty body.
bool AbstractHttpRequest::acceptsStatus(int status) const
{
    return status >= 200 && status <= 399;
}

// Chooses what follows a failed attempt. 401 or 403 on an authorised type waits for a token, a
// cancelled reply fails at once, and the rest are retried: 503 and 429 after attemptBusy, other
// network errors after attemptUnanswered.
void AbstractHttpRequest::handleReplyError()
{
    const int status = httpStatusCode();
    if (isAuthorisedType(d->requestType) && (status == 401 || status == 403)) {
        // A refused token says nothing about the service's health, so the attempts start counting
        // afresh.
        d->retryTimer->resetCurrentAttempt();
        // Set before the signal: if the session answers at once, resumeAfterTokenRefresh() must
        // already find it.
        d->awaitingToken = true;
        emit replyUnauthorized();
        return;
    }
    if (d->networkError == QNetworkReply::OperationCanceledError) {
        emit replyFailed();
        return;
    }
    // A reply without an error carries a status the request does not take: another
    // page answered (a portal), not the service's absence.
    if (d->networkError != QNetworkReply::NoError) {
        if (status == 503 || status == 429)
            emit attemptBusy();
        else
            emit attemptUnanswered();
    }
    retry();
}

// Runs on a pool thread. Does nothing by default, so a request that needs no body simply ends in
// replyReady.
void AbstractHttpRequest::asynchronousParse(const QByteArray& data)
{
}

// Runs on the request's thread; emitting replyFailed from here suppresses replyReady.
void AbstractHttpRequest::synchronousParse(const QByteArray& data)
{
}

// The session's signal reaches every authorised request, but only one that was refused and is
// waiting sends again.
void AbstractHttpRequest::resumeAfterTokenRefresh()
{
    if (d->awaitingToken)
        retry();
}

void AbstractHttpRequest::failAfterTokenRefresh()
{
    if (!d->awaitingToken)
        return;
    d->awaitingToken = false;
    emit replyFailed();
}

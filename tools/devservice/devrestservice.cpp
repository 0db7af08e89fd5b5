/*
 * Routes each HTTP request to a handler by method and path, and runs that handler inside a
 * database transaction. The constructor fills the route table, and install() connects it to the
 * service. A request first passes the body limit and the token check on its head, then answer()
 * finds the route, runs its body check, signs the caller in and calls the handler. Only an answer
 * below 400 is committed; a RestError from any of these steps becomes a JSON error answer.
 * Requests come in on service threads, so the origin has a mutex of its own.
 */
#include "devrestservice.h"

#include "accountrecords.h"
#include "credentials.h"
#include "devdatabase.h"
#include "resterror.h"
#include "restrequest.h"

#include <QDateTime>
#include <QJsonObject>

namespace {

const QByteArray authorizationPrefix = "NUVVAUTH: ";
constexpr qint64 formFieldsAllowance = 64 * 1024;

NuvvTest::TestAnswer errorAnswer(int status, const QString& message)
{
    NuvvTest::TestAnswer answer = jsonAnswer(QJsonObject{{QStringLiteral("error"), message}}, status);
    // Busy for a moment only.
    if (status == 503)
        answer.header("Retry-After", "1");
    return answer;
}

} // namespace

// Routes are tried in the order they are added here, so where two patterns fit the same method and
// path, the earlier one answers.
DevRestService::DevRestService(DevDatabase& database, const Options& options)
    : m_database(database)
    , m_options(options)
    , m_cloud(cloudSecret(database))
{
    m_cloud.setLargestObject(options.largestUpload);
    m_cloud.setFormLifetime(options.formLifetimeMs);
    addSignInRoutes();
    addAccountRoutes();
    addReferenceRoutes();
    addWalletRoutes();
    addDoGoodRoutes();
    addFeedRoutes();
    addEngagementRoutes();
    addFeedbackRoutes();
    addCrashRoutes();
    addCloudRoutes();
    addGifRoutes();
    addPageRoutes();
}

// Milliseconds since 1970 in UTC, the unit in which the tokens' expiry is compared.
qint64 DevRestService::now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Used twice: as the service's limit while a body arrives, and again in answer(), which can also
// be called directly.
qint64 DevRestService::largestBody(const QString& path) const
{
    // A form post carries, besides the file its policy admits, a few small fields.
    if (path == crashUploadPath())
        return largestCrashUpload;
    // The feedback's log archive alone may exceed the usual limit.
    if (path == signInPath())
        return largestSignIn;
    // With the default options this is 20971520 + 65536 = 21037056 bytes, as the usual limit of 12
    // MiB is lower; a higher configured limit wins.
    if (path == callQualityPath())
        return qMax(qint64(m_options.largestBody), largestCallQualityArchive + formFieldsAllowance);
    return path == NuvvTest::CloudStorage::storagePath() ? m_options.largestUpload + formFieldsAllowance
                                                         : qint64(m_options.largestBody);
}

// The callbacks keep `this`, so this object must outlive the service's use of them. Each holds its
// own copy of the observer.
void DevRestService::install(NuvvTest::TestService& service, AnswerObserver observer)
{
    // Held while a body arrives: a larger one is never read whole.
    service.setBodyLimit([this](const QByteArray&, const QString& path) { return largestBody(path); });
    // A caller without a valid token is answered before its body is read.
    service.setHeadCheck([this, observer](const NuvvTest::LoggedRequest& head) -> std::optional<NuvvTest::TestAnswer> {
        const std::optional<NuvvTest::TestAnswer> refusal = refuseUnsigned(head);
        // A refusal made from the head does not come from answer(), so the observer is told of it
        // here.
        if (refusal && observer)
            observer(head, *refusal);
        return refusal;
    });
    for (const QByteArray method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        service.handle(method, QStringLiteral("/"), [this, observer](const NuvvTest::LoggedRequest& request) {
            const NuvvTest::TestAnswer given = answer(request);
            if (observer)
                observer(request, given);
            return given;
        });
    }
}

// The pattern has to fit the whole path: "/a/([0-9]+)" takes "/a/5" but not "/a/5/b". Its groups
// reach the handler as captures, in order.
void DevRestService::add(const QByteArray& method, const QString& pattern, RouteHandler handler, BodyCheck check)
{
    m_routes.append({method, QRegularExpression(QRegularExpression::anchoredPattern(pattern)), true, std::move(handler),
                     std::move(check)});
}

// The same as add(), except that no token is asked for and the handler finds no account in its
// request.
void DevRestService::addOpen(const QByteArray& method, const QString& pattern, RouteHandler handler, BodyCheck check)
{
    m_routes.append({method, QRegularExpression(QRegularExpression::anchoredPattern(pattern)), false, std::move(handler),
                     std::move(check)});
}

void DevRestService::signIn(RestRequest& request) const
{
    const QByteArray header = request.http.header("Authorization");
    if (header.isEmpty())
        RestError::raise(401, QStringLiteral("missing token: no Authorization header"));
    if (!header.startsWith(authorizationPrefix))
        RestError::raise(401, QStringLiteral("the Authorization header does not hold a token"));
    signInWithToken(request, QString::fromUtf8(header.mid(authorizationPrefix.size())));
}

// Raises a 401 RestError when the token fails. Its transaction only reads, so it is left without a
// commit, and it is over before the body check starts.
void DevRestService::requireToken(const NuvvTest::LoggedRequest& request, const QStringList& captures) const
{
    DevDatabase::Transaction transaction(m_database);
    RestRequest rest(request, captures, transaction);
    signIn(rest);
}

// Tokens are looked up by digest, so the table need not hold their plain text. The join also drops
// a token whose account is gone, which then counts as unknown.
void DevRestService::signInWithToken(RestRequest& request, const QString& token)
{
    const QList<QVariantList> rows = request.db.query(
        "SELECT tokens.account_id, tokens.expires, accounts.username FROM tokens JOIN accounts ON accounts.id = "
        "tokens.account_id WHERE tokens.digest = ?",
        {Credentials::tokenDigest(token)});
    if (rows.isEmpty())
        RestError::raise(401, QStringLiteral("unknown token"));
    // A token that expires at this very millisecond is already refused.
    if (rows.first().at(1).toLongLong() <= now())
        RestError::raise(401, QStringLiteral("expired token"));
    request.accountId = rows.first().at(0).toString();
    request.username = rows.first().at(2).toString();
}

// An empty result means "carry on": the route is open, the token is good, or no route fits. The
// last case is left to answer(), which tells 404 from 405.
std::optional<NuvvTest::TestAnswer> DevRestService::refuseUnsigned(const NuvvTest::LoggedRequest& head) const
{
    for (const Route& route : m_routes) {
        const QRegularExpressionMatch match = route.path.match(head.path);
        if (!match.hasMatch() || route.method != head.method)
            continue;
        if (!route.signedIn)
            return std::nullopt;
        try {
            // The first captured text is the whole path, so mid(1) leaves just the pattern's
            // groups.
            requireToken(head, match.capturedTexts().mid(1));
            return std::nullopt;
        } catch (const RestError& error) {
            return errorAnswer(error.status, error.message);
        }
    }
    return std::nullopt;
}

NuvvTest::TestAnswer DevRestService::answer(const NuvvTest::LoggedRequest& request)
{
    const qint64 largest = largestBody(request.path);
    if (request.body.size() > largest)
        return errorAnswer(413, QStringLiteral("the body is larger than %1 bytes").arg(largest));
    // Tells a wrong method (405) from an unknown path (404) once no route has taken the request.
    bool pathKnown = false;
    for (const Route& route : m_routes) {
        const QRegularExpressionMatch match = route.path.match(request.path);
        if (!match.hasMatch())
            continue;
        pathKnown = true;
        if (route.method != request.method)
            continue;
        try {
            const QStringList captures = match.capturedTexts().mid(1);
            // A slow check of the body holds up no other request, and works only for a
            // caller with a token.
            QVariant checkedBody;
            // The token is checked here and again below: first so that a stranger cannot cause the
            // slow work, then inside the handler's own transaction, because the token may have run
            // out meanwhile and the handler needs the account filled in.
            if (route.check) {
                if (route.signedIn)
                    requireToken(request, captures);
                checkedBody = route.check(request);
            }
            DevDatabase::Transaction transaction(m_database);
            RestRequest rest(request, captures, transaction);
            rest.checkedBody = checkedBody;
            rest.friendsOf = m_options.friendsOf;
            if (route.signedIn)
                signIn(rest);
            const NuvvTest::TestAnswer answer = route.handler(rest);
            // Returning before commit() drops whatever the handler had changed, so an error answer
            // leaves no trace, just as a raised RestError does.
            if (answer.status >= 400)
                return answer;
            // The readers are looked up while the transaction is still open, but told after the
            // commit, so that whoever reacts by reading the log finds the new entry. Without a
            // callback the list stays empty, which also keeps the call below from reaching an
            // empty function.
            const QStringList readers = rest.userLogChanged && m_options.userLogChanged
                ? AccountRecords::userLogReaders(rest)
                : QStringList();
            transaction.commit();
            if (!readers.isEmpty())
                m_options.userLogChanged(readers);
            return answer;
        } catch (const RestError& error) {
            return errorAnswer(error.status, error.message);
        }
    }
    if (pathKnown)
        return errorAnswer(405, QStringLiteral("%1 is not allowed on %2").arg(QString::fromLatin1(request.method), request.path));
    return errorAnswer(404, QStringLiteral("no such endpoint: %1").arg(request.path));
}

// The cloud storage keeps an origin of its own for its forms, so both have to be set.
void DevRestService::setOrigin(const QUrl& origin)
{
    m_cloud.setOrigin(origin);
    std::lock_guard<std::mutex> lock(m_originMutex);
    m_origin = origin;
}

// Returns a copy, so the caller can use it after the lock is released.
QUrl DevRestService::origin() const
{
    std::lock_guard<std::mutex> lock(m_originMutex);
    return m_origin;
}

// The rows stay with an expiry of 0, so their holders get "expired token" rather than "unknown
// token". Tokens issued afterwards are not affected.
void DevRestService::expireTokens()
{
    DevDatabase::Transaction transaction(m_database);
    transaction.exec("UPDATE tokens SET expires = 0");
    transaction.commit();
}

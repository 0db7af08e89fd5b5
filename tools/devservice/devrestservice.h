#pragma once

#include "cloudstorage.h"
#include "passwordcheckqueue.h"
#include "testservice.h"

#include <QList>
#include <QRegularExpression>
#include <QVariant>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

class DevDatabase;
class RestRequest;

// The REST half of the development service: the routes of the client's requests, each
// answered inside one database transaction. Routes behind a token take it from the
// "Authorization" header; a refused request answers {"error": ...} and changes nothing.
class DevRestService
{
public:
    struct Options
    {
        // Token lifetime already divided by the time scale.
        qint64 tokenLifetimeMs = 3600 * 1000;
        int largestBody = 12 * 1024 * 1024;
        // Advertising requests allowed per account and minute (scaled) before 429.
        int adRequestsPerMinute = 30;
        qint64 adWindowMs = 60 * 1000;
        // Cloud storage: the largest file an upload form admits, and how long a form may be
        // posted (already divided by the time scale).
        qint64 largestUpload = 64 * 1024 * 1024;
        qint64 formLifetimeMs = 3600 * 1000;
        // The access key the GIF endpoints take.
        QString gifApiKey;
        // Told, on a service thread, of the user names whose user log gained an entry,
        // once it is stored.
        std::function<void(const QStringList& usernames)> userLogChanged;
        // The user names of a user's friends as the one record of relations (the engine's
        // contact lists) holds them now; asked on service threads.
        std::function<QStringList(const QString& username)> friendsOf;
        // Where crash uploads keep their two ZIP archives, one folder per report; empty:
        // nowhere (the table still lists them).
        QString crashReportsFolder;
        // Where bug reports keep report.zip and their attachments, one folder per report;
        // empty: nowhere (the table "received" still lists them).
        QString bugReportsFolder;
        // Where call-quality feedback keeps its logs.zip, one folder per report; empty: nowhere.
        QString callQualityFolder;
        // The id of the private session that runs between the account of `username` and
        // `peer` (a JID), empty when none runs; asked on a service thread. Null: none runs.
        std::function<QString(const QString& username, const QString& peer)> runningPrivateSession;
    };

    // The largest log archive a call-quality feedback may carry.
    static constexpr qint64 largestCallQualityArchive = 20971520;

    DevRestService(DevDatabase& database, const Options& options);

    // Told of every answer, on a service thread.
    using AnswerObserver = std::function<void(const NuvvTest::LoggedRequest&, const NuvvTest::TestAnswer&)>;

    // Answers every method and path of `service` from here.
    void install(NuvvTest::TestService& service, AnswerObserver observer = AnswerObserver());
    NuvvTest::TestAnswer answer(const NuvvTest::LoggedRequest& request);

    // Lets every token run out now.
    void expireTokens();
    // Where the service listens: the address in upload forms and GIF links.
    void setOrigin(const QUrl& origin);
    // The private session `session` ended: the files uploaded for it leave the storage.
    void privateSessionEnded(const QString& session);

    static qint64 now();

private:
    // The refusal of a request whose route needs a token it does not carry, from its head.
    std::optional<NuvvTest::TestAnswer> refuseUnsigned(const NuvvTest::LoggedRequest& head) const;
    // The largest body a request to `path` may carry.
    qint64 largestBody(const QString& path) const;
    // The crash-report upload: an open form post of at most 4 MiB.
    static QString crashUploadPath() { return QStringLiteral("/post/bp/crash/postBP.php"); }
    static constexpr qint64 largestCrashUpload = 4 * 1024 * 1024;
    static QString callQualityPath() { return QStringLiteral("/v3/feedback/call-quality"); }
    // A sign-in carries a name and a password.
    static QString signInPath() { return QStringLiteral("/v3/authentication/signin4"); }
    static constexpr qint64 largestSignIn = 64 * 1024;
    using RouteHandler = std::function<NuvvTest::TestAnswer(RestRequest&)>;
    // Runs before the database is taken, for work on the body alone; raises RestError.
    // What it makes of the body reaches the route as RestRequest::checkedBody.
    using BodyCheck = std::function<QVariant(const NuvvTest::LoggedRequest&)>;
    struct Route
    {
        QByteArray method;
        QRegularExpression path;
        bool signedIn = true;
        RouteHandler handler;
        BodyCheck check;
    };

    void add(const QByteArray& method, const QString& pattern, RouteHandler handler, BodyCheck check = {});
    void addOpen(const QByteArray& method, const QString& pattern, RouteHandler handler, BodyCheck check = {});
    void signIn(RestRequest& request) const;
    // signIn() in a transaction of its own, before the route's check of the body.
    void requireToken(const NuvvTest::LoggedRequest& request, const QStringList& captures) const;
    // Takes `token` as the request's sign-in; 401 when it is unknown or expired.
    static void signInWithToken(RestRequest& request, const QString& token);
    QUrl origin() const;
    // The secret that signs the upload forms, made once per database.
    static QByteArray cloudSecret(DevDatabase& database);

    void addSignInRoutes();
    void addAccountRoutes();
    void addReferenceRoutes();
    void addWalletRoutes();
    void addDoGoodRoutes();
    void addFeedRoutes();
    void addEngagementRoutes();
    void addFeedbackRoutes();
    void addCrashRoutes();
    void addCloudRoutes();
    void addGifRoutes();
    void addPageRoutes();

    DevDatabase& m_database;
    Options m_options;
    QList<Route> m_routes;
    NuvvTest::CloudStorage m_cloud;
    PasswordCheckQueue m_passwordChecks;
    mutable std::mutex m_originMutex;
    QUrl m_origin;
};

#pragma once

#include "testservice.h"

#include <QList>
#include <QRegularExpression>

#include <functional>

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
    };

    DevRestService(DevDatabase& database, const Options& options);

    // Told of every answer, on a service thread.
    using AnswerObserver = std::function<void(const NuvvTest::LoggedRequest&, const NuvvTest::TestAnswer&)>;

    // Answers every method and path of `service` from here.
    void install(NuvvTest::TestService& service, AnswerObserver observer = AnswerObserver());
    NuvvTest::TestAnswer answer(const NuvvTest::LoggedRequest& request);

    // Lets every token run out now.
    void expireTokens();

    static qint64 now();

private:
    using RouteHandler = std::function<NuvvTest::TestAnswer(RestRequest&)>;
    struct Route
    {
        QByteArray method;
        QRegularExpression path;
        bool signedIn = true;
        RouteHandler handler;
    };

    void add(const QByteArray& method, const QString& pattern, RouteHandler handler);
    void addOpen(const QByteArray& method, const QString& pattern, RouteHandler handler);
    void signIn(RestRequest& request) const;

    void addSignInRoutes();
    void addAccountRoutes();
    void addReferenceRoutes();
    void addWalletRoutes();
    void addFeedRoutes();
    void addEngagementRoutes();
    void addFeedbackRoutes();

    DevDatabase& m_database;
    Options m_options;
    QList<Route> m_routes;
};

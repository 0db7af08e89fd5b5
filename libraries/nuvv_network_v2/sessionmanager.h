#pragma once

#include "backend/ownaccount.h"
#include "backendserverenvironment.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

class AbstractHttpRequest;
class AuthenticationRequest;
class QNetworkAccessManager;

// The process-wide session: it owns the service URL table, the one network access
// manager every request travels through and the list of live requests, holds the
// signed-in account with its token, and builds the links to the service's web pages.
class SessionManager : public QObject
{
    Q_OBJECT

public:
    enum SessionState {
        NotReachable = 0,
        CheckingReachability = 1,
        ReconnectingToJabber = 2,
        Reachable = 3,
        LoggingIn = 4,
        LoggedIn = 5,
        Connected = 6,
        WrappingUp = 7,
        LoggedOut = 8,
        Shutdown = 9,
    };
    Q_ENUM(SessionState)

    enum WebPage {
        BuyCredit = 0,
        Cashout = 1,
        CallingRates = 2,
        Profile = 3,
        EarningsHistory = 4,
        HelpHowEcho = 5,
        EarningsStatistics = 6,
        InviteEmail = 7,
        InviteFeathers = 8,
        AdvertiseMe = 9,
        ChangeEmail = 10,
        MissedEarnings = 11,
        Offerwall = 12,
        Shop = 13,
        Games = 14,
        SmartSlide = 15,
        AppAndWebUse = 16,
        Charity = 17,
        SmartWeb = 18,
        Computer = 19,
        Support = 20,
        Redirect = 21,
        ForgotPassword = 22,
        Terms = 23,
        PrivacyPolicy = 24,
        CookiesPolicy = 25,
        Custom = 26,
    };
    Q_ENUM(WebPage)

    SessionManager(BackendServerEnvironment::BackendType type, const QString& userAgent,
                   QObject* parent = nullptr);
    ~SessionManager() override;

    // The one session; null before construction and after destruction.
    static SessionManager* instance();

    QNetworkAccessManager* networkAccessManager() const;
    QString userAgent() const;
    BackendServerEnvironment* backendServerEnvironment() const;

    SessionState sessionState() const;
    // The one road of every state change: a new state is stored and announced, the
    // same state again is not.
    void setSessionState(SessionState state);

    // The signed-in account's token, sent with every authorised request.
    QString authToken() const;
    // Empty when nobody is signed in.
    QString ownAccountId() const;

    void setUsername(const QString& username) { m_username = username; }
    void setPassword(const QString& password) { m_password = password; }
    void setCountry(const QString& country) { m_country = country; }

    void registerRequest(AbstractHttpRequest* request);
    void unregisterRequest(AbstractHttpRequest* request);
    // Aborts every live request and forgets them; open connections are dropped.
    void abortAllRequests();

    // The link to a page of the service's web site for the signed-in user.
    QUrl webPageUrl(WebPage page, const QString& language, const QString& customUrl = QString(),
                    const QString& extraQuery = QString()) const;
    bool openWebPage(WebPage page, const QString& language, const QString& customUrl = QString(),
                     const QString& extraQuery = QString()) const;
    // The query items every link to the service's web site carries: lang, client, rid
    // and version.
    static QList<QPair<QString, QString>> webQueryItems(const QString& language);
    // Opens the desktop's network settings.
    static void openInternetOptions();

signals:
    void sessionStateChanged(SessionManager::SessionState state);
    void invalidCredentials();
    void tokenRefreshed();
    // The token exchange ended without a token; the requests waiting for it fail.
    void tokenRefreshFailed();

public slots:
    // Exchanges the stored credentials for a new token. One exchange runs at a time:
    // requests refused meanwhile wait for the running one.
    void refreshToken();

private:
    void finishTokenExchange(bool refreshed);
    bool mayCarryToken(WebPage page, const QUrl& link) const;

    std::unique_ptr<BackendServerEnvironment> m_backendServerEnvironment;
    QNetworkAccessManager* m_networkAccessManager;
    QList<QPointer<AbstractHttpRequest>> m_requests;
    QString m_userAgent;
    Backend::OwnAccount m_ownAccount;
    SessionState m_sessionState = NotReachable;
    QString m_username;
    QString m_password;
    QString m_country;
    QPointer<AuthenticationRequest> m_tokenExchange;
};

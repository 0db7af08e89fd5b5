#pragma once

#include "backend/ownaccount.h"
#include "backendserverenvironment.h"

#include <QDnsLookup>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

class AbstractHttpRequest;
class AuthenticationRequest;
class DnsResolver;
class QNetworkAccessManager;
class Reachability;
class RetryTimer;
class SqliteLocalStorageQueuedThread;
class WebPingRequest;

namespace talk {
class Talk;
} // namespace talk

// The process-wide session. It watches the network, finds a working service domain,
// proves connectivity with the web ping and chooses the proxy; then it signs the user
// in (credential exchange, the account's local cache, the engine login), refreshes
// the token and signs out. It owns the service URL table, the one network access
// manager every request travels through and the list of live requests, holds the
// signed-in account with its token, and builds the links to the service's web pages.
// Its state drives the windows.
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

    // `storage` is the per-account cache (the accounts controller's worker thread).
    SessionManager(BackendServerEnvironment::BackendType type, const QString& userAgent,
                   talk::Talk* talk = nullptr, SqliteLocalStorageQueuedThread* storage = nullptr,
                   QObject* parent = nullptr);
    ~SessionManager() override;

    // The platform layers; the session takes ownership and drops the one it had. Under
    // the development service origin there is no resolver: the primary domain counts
    // as found at once, unless a test sets one.
    Reachability* reachability() const;
    void setReachability(Reachability* reachability);
    void setDnsResolver(DnsResolver* resolver);

    // The configured proxy. On a reachable network the connectivity is checked again
    // through it.
    void setProxy(const QNetworkProxy& proxy);
    // The proxy in use: the configured one, or the one that passed the connectivity check.
    QNetworkProxy proxy() const { return m_proxy; }

    // The one session; null before construction and after destruction.
    static SessionManager* instance();

    // Made on its first use: Qt's manager loads its bearer plug-ins when it is made, which
    // the start's first window need not wait for. It begins with the configured proxy.
    QNetworkAccessManager* networkAccessManager();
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

    // The name the user signs in with; after a sign-in, the account's user name.
    QString username() const { return m_username; }
    void setUsername(const QString& username) { m_username = username; }
    // The password of the sign-in; empty after a sign-out.
    QString password() const { return m_password; }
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
    // Opens the desktop's network settings; false when they cannot be started.
    static bool openInternetOptions();

signals:
    void proxyAuthenticationRequired(const QNetworkProxy& proxy);
    void sessionStateChanged(SessionManager::SessionState state);
    void loggedOut();
    // The web ping was answered by another page: a captive portal, most likely.
    void redirected(const QUrl& url);
    // A web ping or the sign-in's credential exchange found no service; both go on trying
    // and the state stays as it is.
    void serviceUnanswered();
    // The same, but the service answered that it is busy for now (also its engine, at login).
    void serviceBusy();
    void phoneNumberLoginPartiallyMatched();
    void phoneNumberLoginFailed();
    void invalidCredentials();
    void maxSessionLimitReached();
    // The engine's service refused the sign-in as it stands (a name or device past its
    // bounds): trying again changes nothing, so the session is logged out.
    void signInRefused();
    void tokenRefreshed();
    // The token exchange ended without a token; the requests waiting for it fail.
    void tokenRefreshFailed();
    // The signed-in account, with the consent flags of the sign-in reply; once its
    // local cache is open.
    void ownAccountReceived(const Backend::OwnAccount& ownAccount);

public slots:
    // Starting reports the network at once; a reachable network starts the look-up.
    void startConnectionMonitoring();
    void stopConnectionMonitoring();
    // Exchanges the stored credentials for a new token. One exchange runs at a time:
    // requests refused meanwhile wait for the running one.
    void refreshToken();
    // Signs in with the credentials set before; with a token from earlier in this run
    // only the engine is logged in again. Nothing without user name or password.
    void login();
    void logout();
    // Logs out for good: the state ends in Shutdown instead of LoggedOut.
    void shutdown();

private:
    struct DnsLookupState
    {
        QString name;
        bool inProgress = false;
    };

    // Service discovery.
    void onReachabilityChanged(bool reachable);
    void onIpAddressChanged();
    void onProxySettingsChanged();
    void onConnectionLost(int reason);
    void checkReachability(SessionState state);
    void abortDnsLookups();
    void defaultDnsLookupTimeout();
    void dnsLookupFinished(const QString& name, QDnsLookup::Error error, const QString& errorString,
                           const QList<QHostAddress>& addresses);
    void domainFound(const QString& domain, const QList<QHostAddress>& addresses);
    void chooseProxy();
    void sendPingRequest();
    void pingReceived();
    void pingRedirected(const QString& target);
    void pingFailed(const WebPingRequest* request);

    // Sign-in.
    void exchangeCredentials(bool tokenOnly);
    void credentialsExchanged(AuthenticationRequest* request, bool tokenOnly);
    void credentialsRefused(AuthenticationRequest* request);
    void endExchange(AuthenticationRequest* request, bool refreshed);
    void onStorageInitialized();
    void onStorageClosed();
    void loginToChat();
    void onEngineLoggedIn();
    void connectedToJabber(SessionState state);
    void loginToJabberFailed(int code);
    qint64 loginMs() const;

    bool mayCarryToken(WebPage page, const QUrl& link) const;

    Reachability* m_reachability = nullptr;
    std::unique_ptr<BackendServerEnvironment> m_backendServerEnvironment;
    QPointer<talk::Talk> m_talk;
    QPointer<SqliteLocalStorageQueuedThread> m_storage;
    QNetworkAccessManager* m_networkAccessManager = nullptr;
    QList<QPointer<AbstractHttpRequest>> m_requests;
    QString m_userAgent;
    Backend::OwnAccount m_ownAccount;
    RetryTimer* m_connectivityRetryTimer;
    RetryTimer* m_loginRetryTimer;
    // Reconnects after a lost engine connection, later each time until a sign-in lasts.
    RetryTimer* m_reconnectTimer;
    QElapsedTimer m_connectedSince;
    QTimer m_dnsTimer;
    // Delay before the next look-up after a failed one: the fallback domain after the
    // primary one failed, else a new check.
    QTimer m_dnsRetryTimer;
    bool m_dnsRetryTriesFallback = false;
    SessionState m_sessionState = NotReachable;
    QNetworkProxy m_proxy;
    QList<QNetworkProxy> m_candidateProxies;
    QString m_username;
    QString m_password;
    QString m_country;
    QString m_redirectUrl;
    DnsResolver* m_dnsResolver = nullptr;
    // The primary service domain first, the fallback second.
    QList<DnsLookupState> m_dnsLookups;
    qint64 m_loginStartedMs = 0;
    int m_proxyIndex = -1;
    bool m_shutdownRequested = false;
    bool m_loggedInOnce = false;
    QPointer<AuthenticationRequest> m_tokenExchange;
    // The sign-in's credential exchange while it runs.
    QPointer<AuthenticationRequest> m_signInExchange;
};

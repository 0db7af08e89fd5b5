/*
 * Builds the process-wide session and serves what other code asks of it: the network manager, the
 * list of live requests, the state and the web page links. The constructor wires the timers, the
 * network watcher, the engine and the cache to the session, and only then names the domains to
 * look up. Requests enter and leave m_requests through registerRequest and unregisterRequest;
 * abortAllRequests and the destructor walk a copy of that list. Links are made from a table row,
 * the service's base addresses and the signed-in account.
 */
#include "sessionmanager.h"

#include "reachability.h"
#include "requests/abstracthttprequest.h"
#include "requests/retrytimer.h"
#include "util/serviceorigin.h"
#include "util/servicehosts.h"
#include "storage/sqlitelocalstoragequeuedthread.h"
#include "systemdnsresolver.h"
#include "talk/talk.h"
#include "util/detachedprocess.h"
#include "util/devconfig.h"
#include "util/logging.h"
#include "util/timing.h"
#include "util/webquery.h"
#include "util/desktoplinks.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QStandardPaths>

#include <future>
#include <mutex>

namespace {

SessionManager* sessionInstance = nullptr;

// The primary domain's look-up may take this long before the fallback is tried.
constexpr int dnsTimeoutMs = 10000;
// The connectivity check is repeated this often until the service answers.
constexpr int connectivityRetryMs = 3000;

enum class PageBase { Site, Shop, Games, Support, Custom };

struct PageEntry
{
    SessionManager::WebPage page;
    PageBase base;
    const char* path;
    const char* query;
};

// Each filled query starts with "&" because webPageUrl puts it after userAccountId, and its values
// are already percent-encoded, as in account%2Fprofile. A new WebPage needs a row here, or
// pageEntry sends it to the site's /redirect.
const PageEntry pageEntries[] = {
    {SessionManager::BuyCredit, PageBase::Site, "/redirect", "&page=account%2Fbuy-credit"},
    {SessionManager::Cashout, PageBase::Site, "/redirect", "&page=account%2Fcashout"},
    {SessionManager::CallingRates, PageBase::Site, "/redirect", "&page=talk%2Fcalling-rates"},
    {SessionManager::Profile, PageBase::Site, "/redirect", "&page=account%2Fprofile"},
    {SessionManager::EarningsHistory, PageBase::Site, "/redirect", "&page=earn%2Fearnings%2Fhistory"},
    {SessionManager::HelpHowEcho, PageBase::Site, "/redirect", "&page=help-how-echo"},
    {SessionManager::EarningsStatistics, PageBase::Site, "/redirect", "&page=earn%2Fearnings%2Fstatistics"},
    {SessionManager::InviteEmail, PageBase::Site, "/redirect", "&page=earn%2Finvite%2Femail-a-friend"},
    {SessionManager::InviteFeathers, PageBase::Site, "/redirect", "&page=earn%2Finvite%2Ffeathers"},
    {SessionManager::AdvertiseMe, PageBase::Site, "/redirect", "&page=earn%2Fadvertise-me"},
    {SessionManager::ChangeEmail, PageBase::Site, "/redirect", "&page=account%2Fchange-email"},
    {SessionManager::MissedEarnings, PageBase::Site, "/redirect", "&page=missed-earnings"},
    {SessionManager::Offerwall, PageBase::Site, "/combined-earnings", "&tab=offerwall"},
    {SessionManager::Shop, PageBase::Shop, "", ""},
    {SessionManager::Games, PageBase::Games, "", ""},
    {SessionManager::SmartSlide, PageBase::Site, "/combined-earnings", "&tab=smart-slide"},
    {SessionManager::AppAndWebUse, PageBase::Site, "/combined-earnings", "&tab=app-and-web-use"},
    {SessionManager::Charity, PageBase::Site, "/account/charity", ""},
    {SessionManager::SmartWeb, PageBase::Site, "/smartweb", ""},
    {SessionManager::Computer, PageBase::Site, "/combined-earnings", "&tab=computer"},
    {SessionManager::Support, PageBase::Support, "", ""},
    {SessionManager::Redirect, PageBase::Site, "/redirect", ""},
    {SessionManager::ForgotPassword, PageBase::Site, "/forgot-password", ""},
    {SessionManager::Terms, PageBase::Site, "/terms", ""},
    {SessionManager::PrivacyPolicy, PageBase::Site, "/policies/privacy", ""},
    {SessionManager::CookiesPolicy, PageBase::Site, "/policies/cookies", ""},
    {SessionManager::Custom, PageBase::Custom, "", ""},
};

const PageEntry& pageEntry(SessionManager::WebPage page)
{
    static const PageEntry unknownPage{SessionManager::Redirect, PageBase::Site, "/redirect", ""};
    for (const PageEntry& entry : pageEntries) {
        if (entry.page == page)
            return entry;
    }
    return unknownPage;
}

// Qt reads the bearer plug-ins' table of networks for the first network manager made in the
// process, tens of milliseconds on that thread. Read on a thread of its own as the session
// starts, it is ready by the first request, whose manager then costs next to nothing.
std::future<void>& networkTable()
{
    static std::future<void> table;
    return table;
}

// The reading reaches the application and the system bus: it ends before the session that
// started it, so that a program ending right after its start does not tear those down under it.
void waitForNetworkTable()
{
    // The future is not valid until prepareNetworkTable has filled it, and waiting on it then
    // would be undefined. wait() leaves it valid, so a later session can wait again.
    if (networkTable().valid())
        networkTable().wait();
}

void prepareNetworkTable()
{
    // Once per process: a second session finds the table read or being read and starts no other
    // thread.
    static std::once_flag started;
    std::call_once(started, [] { networkTable() = std::async(std::launch::async, [] { QNetworkAccessManager first; }); });
}

// Scheme, host and port must all agree. QUrl gives port -1 when an address names none, so one with
// an explicit 443 does not match one without a port.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port() == b.port();
}

} // namespace

SessionManager::SessionManager(BackendServerEnvironment::BackendType type, const QString& userAgent,
                               talk::Talk* talk, SqliteLocalStorageQueuedThread* storage, QObject* parent)
    : QObject(parent)
    , m_backendServerEnvironment(new BackendServerEnvironment(type))
    , m_talk(talk)
    , m_storage(storage)
    , m_userAgent(userAgent)
    , m_connectivityRetryTimer(new RetryTimer(this))
    , m_loginRetryTimer(new RetryTimer(this))
    , m_reconnectTimer(new RetryTimer(this))
{
    // Set first, so that code run by the rest of the constructor can already reach the session
    // through instance().
    sessionInstance = this;
    ServiceOrigin::installCertificateAuthorities();
    prepareNetworkTable();

    m_connectivityRetryTimer->setRetryCount(-1);
    m_connectivityRetryTimer->setRetryDelays({connectivityRetryMs});
    connect(m_connectivityRetryTimer, &RetryTimer::timeout, this, [this] { checkReachability(CheckingReachability); });
    m_loginRetryTimer->setRetryCount(-1);
    connect(m_loginRetryTimer, &RetryTimer::timeout, this, &SessionManager::login);
    m_reconnectTimer->setRetryCount(-1);
    // A second, twice as long each time after, up to about half a minute.
    m_reconnectTimer->setRetryDelays({1000, 2000, 4000, 8000, 16000, 32000});
    connect(m_reconnectTimer, &RetryTimer::timeout, this, [this] { checkReachability(ReconnectingToJabber); });
    m_dnsTimer.setSingleShot(true);
    m_dnsTimer.setInterval(Timing::scaled(dnsTimeoutMs));
    connect(&m_dnsTimer, &QTimer::timeout, this, &SessionManager::defaultDnsLookupTimeout);
    m_dnsRetryTimer.setSingleShot(true);
    // The flag is read when the timer fires, not when it is started, so the last value set decides
    // between the fallback domain and a whole new check.
    connect(&m_dnsRetryTimer, &QTimer::timeout, this, [this] {
        if (m_dnsRetryTriesFallback)
            defaultDnsLookupTimeout();
        else
            checkReachability(CheckingReachability);
    });

    setReachability(new Reachability);
    // Engine and cache may both be null, as in the default arguments; the session then gets none
    // of their signals.
    if (talk) {
        connect(talk, &talk::Talk::connectionLost, this, [this](int reason) { onConnectionLost(reason); });
        connect(talk, &talk::Talk::loggedIn, this, &SessionManager::onEngineLoggedIn);
        connect(talk, &talk::Talk::loginFailed, this, [this](int code) { loginToJabberFailed(code); });
    }
    // With the session as receiver, a signal emitted on the cache's worker thread is queued, and
    // the slot runs on the session's thread.
    if (storage) {
        connect(storage, &SqliteLocalStorageQueuedThread::storageInitialized, this,
                &SessionManager::onStorageInitialized);
        connect(storage, &SqliteLocalStorageQueuedThread::storageClosed, this, &SessionManager::onStorageClosed);
    }

    const QString primaryDomain = QLatin1String(ServiceHosts::primaryDomain);
    m_backendServerEnvironment->setDomain(primaryDomain);
    m_dnsLookups = {{primaryDomain}, {QLatin1String(ServiceHosts::fallbackDomain)}};
    if (!DevConfig::serviceUrl().isValid())
        setDnsResolver(new SystemDnsResolver);
}

SessionManager::~SessionManager()
{
    // Requests are children; they go first, while the members they reach still exist.
    const QList<QPointer<AbstractHttpRequest>> requests = m_requests;
    // The copy keeps the loop steady should a dying request take itself out of m_requests; a
    // request that is already gone reads as null, which delete ignores.
    for (const QPointer<AbstractHttpRequest>& request : requests)
        delete request.data();
    // A newer session may have taken this place in the meantime, and its pointer must stay.
    if (sessionInstance == this)
        sessionInstance = nullptr;
    waitForNetworkTable();
}

SessionManager* SessionManager::instance()
{
    return sessionInstance;
}

Reachability* SessionManager::reachability() const
{
    return m_reachability;
}

void SessionManager::setReachability(Reachability* reachability)
{
    // Pass a new, non-null object: the old one is deleted first, together with its connections,
    // and the argument is used right after.
    delete m_reachability;
    m_reachability = reachability;
    reachability->setParent(this);
    connect(reachability, &Reachability::reachabilityChanged, this, &SessionManager::onReachabilityChanged);
    connect(reachability, &Reachability::ipAddressChanged, this, &SessionManager::onIpAddressChanged);
    connect(reachability, &Reachability::proxySettingsChanged, this, &SessionManager::onProxySettingsChanged);
}

void SessionManager::setDnsResolver(DnsResolver* resolver)
{
    abortDnsLookups();
    delete m_dnsResolver;
    m_dnsResolver = resolver;
    resolver->setParent(this);
    connect(resolver, &DnsResolver::finished, this, &SessionManager::dnsLookupFinished);
}

QNetworkAccessManager* SessionManager::networkAccessManager()
{
    // Later calls return the same manager. It becomes a child of the session, so the first call
    // must come on the session's thread.
    if (m_networkAccessManager)
        return m_networkAccessManager;
    m_networkAccessManager = new QNetworkAccessManager(this);
    m_networkAccessManager->setProxy(m_proxy);
    connect(m_networkAccessManager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            [this](const QNetworkProxy& proxy) {
                // Requests are aborted before listeners hear of it, so requests that a listener
                // starts in answer are not caught by this abort.
                abortAllRequests();
                emit proxyAuthenticationRequired(proxy);
            });
    return m_networkAccessManager;
}

QString SessionManager::userAgent() const
{
    return m_userAgent;
}

BackendServerEnvironment* SessionManager::backendServerEnvironment() const
{
    return m_backendServerEnvironment.get();
}

SessionManager::SessionState SessionManager::sessionState() const
{
    return m_sessionState;
}

void SessionManager::setSessionState(SessionState state)
{
    if (state == m_sessionState)
        return;
    // Stored before the signal, so slots read the new state from sessionState(). A slot may set
    // another state, which is then announced inside this call.
    m_sessionState = state;
    emit sessionStateChanged(state);
}

QString SessionManager::authToken() const
{
    return m_ownAccount.token();
}

QString SessionManager::ownAccountId() const
{
    return m_ownAccount.account().id();
}

void SessionManager::registerRequest(AbstractHttpRequest* request)
{
    // The QPointer entry turns null if its request is destroyed while listed. Duplicates are not
    // checked for; unregisterRequest removes them together.
    m_requests.append(request);
}

void SessionManager::unregisterRequest(AbstractHttpRequest* request)
{
    m_requests.removeAll(request);
}

void SessionManager::abortAllRequests()
{
    // Copied and cleared first, because abort() may lead to requests being registered or removed;
    // those registered meanwhile stay listed and are not aborted by this call.
    const QList<QPointer<AbstractHttpRequest>> requests = m_requests;
    m_requests.clear();
    for (const QPointer<AbstractHttpRequest>& request : requests) {
        // An earlier abort in this loop may have destroyed this request.
        if (request)
            request->abort();
    }
    // The manager is made on first use, so there may be none yet. Clearing its cache drops
    // remembered logins along with the connections.
    if (m_networkAccessManager)
        m_networkAccessManager->clearAccessCache();
}

bool SessionManager::mayCarryToken(WebPage page, const QUrl& link) const
{
    // The token signs the user in: it goes only over https to the service's own sites.
    if (page == Support || link.scheme() != QLatin1String("https"))
        return false;
    const BackendServerEnvironment& environment = *m_backendServerEnvironment;
    // Only the origin counts, not the path, so a Custom link gets the token too when it points at
    // one of these three sites.
    for (const QString& host : {environment.site(), environment.shop(), environment.games()}) {
        if (sameOrigin(link, QUrl(host)))
            return true;
    }
    return false;
}

QUrl SessionManager::webPageUrl(WebPage page, const QString& language, const QString& customUrl,
                                const QString& extraQuery) const
{
    const PageEntry& entry = pageEntry(page);
    QString base;
    switch (entry.base) {
    case PageBase::Site:
        base = m_backendServerEnvironment->site();
        break;
    case PageBase::Shop:
        base = m_backendServerEnvironment->shop();
        break;
    case PageBase::Games:
        base = m_backendServerEnvironment->games();
        break;
    case PageBase::Support:
        base = m_backendServerEnvironment->support();
        break;
    case PageBase::Custom:
        base = customUrl;
        break;
    }
    base += QLatin1String(entry.path);

    // For BuyCredit and account 42 this gives the site followed by
    // /redirect?userAccountId=42&page=account%2Fbuy-credit. extraQuery is joined as it is, so it
    // must begin with "&", or it would run into the value before it.
    QString text = base + QLatin1String("?userAccountId=") + ownAccountId() + QLatin1String(entry.query);
    if (!extraQuery.isEmpty())
        text += extraQuery;

    const int queryStart = text.indexOf(QLatin1Char('?'));
    const QString address = text.left(queryStart);
    QUrlQuery query(text.mid(queryStart + 1));
    if (mayCarryToken(page, QUrl(address)))
        query.addQueryItem(QStringLiteral("token"), WebQuery::percentEncoded(authToken()));
    for (const QPair<QString, QString>& item : WebQuery::commonItems(language))
        query.addQueryItem(item.first, item.second);

    // The query is taken fully encoded and read back by fromEncoded, so a %2F in a value stays %2F
    // and is not encoded a second time.
    const QString link = address + QLatin1Char('?') + query.query(QUrl::FullyEncoded);
    return QUrl::fromEncoded(link.toUtf8());
}

bool SessionManager::openWebPage(WebPage page, const QString& language, const QString& customUrl,
                                 const QString& extraQuery) const
{
    return DesktopLinks::open(webPageUrl(page, language, customUrl, extraQuery));
}

bool SessionManager::openInternetOptions()
{
    // Searched for on the PATH first, so the log tells a desktop without this program from one
    // where it fails to start; both return false.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (program.isEmpty()) {
        qCWarning(lcNetwork) << "No network settings program found";
        return false;
    }
    if (!Util::startDetached(program, {QStringLiteral("network")})) {
        qCWarning(lcNetwork) << "The network settings program did not start";
        return false;
    }
    return true;
}

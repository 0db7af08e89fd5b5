// The session's first half: whether the network is there, which service domain
// answers, and whether the service can be reached through the current proxy.
#include "sessionmanager.h"

#include "breakpad.h"
#include "dnsresolver.h"
#include "reachability.h"
#include "requests/retrytimer.h"
#include "requests/webpingrequest.h"
#include "talk/talk.h"
#include "util/logging.h"
#include "util/timing.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QRandomGenerator>

namespace {

constexpr int chatPort = 443;
// A sign-in that lasts this long starts the reconnect delays from the shortest again.
constexpr int lastingSignInMs = 60000;

const char* stateName(SessionManager::SessionState state)
{
    return QMetaEnum::fromType<SessionManager::SessionState>().valueToKey(state);
}

} // namespace

void SessionManager::startConnectionMonitoring()
{
    m_reachability->startMonitoring();
}

void SessionManager::stopConnectionMonitoring()
{
    m_reachability->stopMonitoring();
}

// Tests exactly the given proxy: it goes straight to the ping, without a look-up or chooseProxy(),
// which would put the next candidate in its place. Offline, the proxy is only stored.
void SessionManager::setProxy(const QNetworkProxy& proxy)
{
    m_proxy = proxy;
    if (m_networkAccessManager)
        m_networkAccessManager->setProxy(proxy);
    if (!m_reachability->isReachable())
        return;
    setSessionState(CheckingReachability);
    abortAllRequests();
    sendPingRequest();
}

void SessionManager::onReachabilityChanged(bool reachable)
{
    qCDebug(lcNetwork) << "Reachability changed:" << reachable << "reachable now:" << m_reachability->isReachable();
    // Both aborts come before the new check: abortDnsLookups() also stops m_dnsTimer, and
    // checkReachability() returns at once while that timer runs.
    abortAllRequests();
    abortDnsLookups();
    if (reachable)
        checkReachability(CheckingReachability);
    else
        setSessionState(NotReachable);
}

// Leaves a running look-up alone, unlike onReachabilityChanged(): if m_dnsTimer is still active,
// checkReachability() returns and the look-up under way leads on to the ping.
void SessionManager::onIpAddressChanged()
{
    qCDebug(lcNetwork) << "IP address changed, reachable:" << m_reachability->isReachable();
    abortAllRequests();
    checkReachability(CheckingReachability);
}

void SessionManager::onProxySettingsChanged()
{
    m_candidateProxies = m_reachability->systemProxies();
    qCDebug(lcNetwork) << "Proxy settings changed, reachable:" << m_reachability->isReachable()
                       << "system proxies:" << m_candidateProxies;
    abortAllRequests();
    // The candidate list is new, so an old index into it means nothing; -1 makes the next
    // chooseProxy() start with the direct connection.
    m_proxyIndex = -1;
    // Credentials the user gave for the proxy in use stay with it.
    for (QNetworkProxy& candidate : m_candidateProxies) {
        if (candidate.type() == m_proxy.type() && candidate.hostName() == m_proxy.hostName()
            && candidate.port() == m_proxy.port()) {
            candidate.setUser(m_proxy.user());
            candidate.setPassword(m_proxy.password());
        }
    }
    checkReachability(CheckingReachability);
}

void SessionManager::onConnectionLost(int reason)
{
    qCDebug(lcNetwork) << "Engine connection lost, reason" << reason;
    abortAllRequests();
    // Has to precede scheduleNextAttempt() below, because it stops m_reconnectTimer as well.
    abortDnsLookups();
    // Without a network no reconnect is planned; onReachabilityChanged() starts a fresh check when
    // the network returns.
    if (m_sessionState == NotReachable)
        return;
    // A service that cuts each new connection is not asked again at once, over and over.
    if (m_connectedSince.isValid() && m_connectedSince.elapsed() >= Timing::scaled(lastingSignInMs))
        m_reconnectTimer->resetCurrentAttempt();
    // One sign-in counts once: a second loss before the next Connected finds no valid start time
    // and leaves the delays as they are.
    m_connectedSince.invalidate();
    setSessionState(ReconnectingToJabber);
    m_reconnectTimer->scheduleNextAttempt();
}

void SessionManager::checkReachability(SessionState state)
{
    // An active timer means the primary domain is still being asked. A second call then changes
    // nothing, not even the state.
    if (m_dnsTimer.isActive())
        return;
    setSessionState(state);
    // The first entry is the primary domain and the rest are fallbacks, so the list must not be
    // empty.
    DnsLookupState& primary = m_dnsLookups.first();
    // With no resolver the primary domain is accepted unasked, with no addresses, and the check
    // goes straight on to the proxy and the ping.
    if (!m_dnsResolver) {
        domainFound(primary.name, {});
        return;
    }
    // Set before the look-up starts, since dnsLookupFinished() drops an answer for an entry that
    // is not in progress.
    primary.inProgress = true;
    m_dnsResolver->lookup(primary.name);
    m_dnsTimer.start();
}

// Ends everything that could start or continue a check: running look-ups, their time limit, the
// planned retry and the planned reconnect. Clearing inProgress also makes dnsLookupFinished()
// ignore an answer that still arrives.
void SessionManager::abortDnsLookups()
{
    for (DnsLookupState& dnsLookup : m_dnsLookups) {
        if (dnsLookup.inProgress && m_dnsResolver)
            m_dnsResolver->abort(dnsLookup.name);
        dnsLookup.inProgress = false;
    }
    m_dnsTimer.stop();
    // A retry planned after a failure would check again behind the new state's back.
    m_dnsRetryTimer.stop();
    m_reconnectTimer->stop();
}

void SessionManager::defaultDnsLookupTimeout()
{
    const bool engineLoggedIn = m_talk && m_talk->isLoggedIn();
    qCDebug(lcNetwork) << "No answer from the primary domain, reachable:" << m_reachability->isReachable()
                       << "engine logged in:" << engineLoggedIn << "state:" << stateName(m_sessionState);
    if (!m_reachability->isReachable())
        return;
    // An engine that is logged in proves the service can be reached, so a silent resolver does not
    // hold up the session.
    if (engineLoggedIn) {
        setSessionState(Connected);
        return;
    }
    DnsLookupState& primary = m_dnsLookups.first();
    if (primary.inProgress && m_dnsResolver)
        m_dnsResolver->abort(primary.name);
    // From here a late answer for the primary is ignored, and the fallbacks alone decide.
    primary.inProgress = false;
    // The fallbacks are asked all at once, from index 1. The first to succeed wins, because
    // domainFound() aborts the others.
    for (int i = 1; i < m_dnsLookups.size(); ++i) {
        m_dnsLookups[i].inProgress = true;
        if (m_dnsResolver)
            m_dnsResolver->lookup(m_dnsLookups.at(i).name);
    }
}

void SessionManager::dnsLookupFinished(const QString& name, QDnsLookup::Error error, const QString& errorString,
                                       const QList<QHostAddress>& addresses)
{
    auto dnsLookup = std::find_if(m_dnsLookups.begin(), m_dnsLookups.end(),
                                  [&name](const DnsLookupState& state) { return state.name == name; });
    // A look-up dropped meanwhile has nothing more to say.
    if (dnsLookup == m_dnsLookups.end() || !dnsLookup->inProgress)
        return;
    m_dnsTimer.stop();
    dnsLookup->inProgress = false;

    if (error == QDnsLookup::NoError) {
        domainFound(name, addresses);
        return;
    }
    qCDebug(lcNetwork) << name << "Error" << QMetaEnum::fromType<QDnsLookup::Error>().valueToKey(error)
                       << errorString;
    // A cancelled look-up was ended on purpose, so it plans no retry.
    if (error == QDnsLookup::OperationCancelledError)
        return;
    // While another fallback may still answer, a failure is only logged; the last one to fail
    // plans the retry. If the primary fails before its time limit, no fallback is running and the
    // retry is planned at once.
    for (int i = 1; i < m_dnsLookups.size(); ++i) {
        if (m_dnsLookups.at(i).inProgress)
            return;
    }
    const QVector<int> delays = RetryTimer::defaultDelays();
    // The remainder keeps the index between 0 and size - 1, so the list must not be empty. With
    // four delays, a random 10 picks index 2.
    const int delay = delays.at(int(QRandomGenerator::global()->generate() % quint32(delays.size())));
    qCDebug(lcNetwork) << "Next DNS lookup retry in" << delay << "ms...";
    // True only when the failed name is the first entry, the primary; a failed fallback sets it to
    // false.
    m_dnsRetryTriesFallback = dnsLookup == m_dnsLookups.begin();
    m_dnsRetryTimer.start(Timing::scaled(delay));
}

void SessionManager::domainFound(const QString& domain, const QList<QHostAddress>& addresses)
{
    // The other look-ups, planned retries and old requests end before the domain changes, so none
    // of them can act on the previous one.
    abortDnsLookups();
    abortAllRequests();
    // Comes before site() and chat() are read below, so that crash reports and the engine get the
    // addresses of the new domain.
    m_backendServerEnvironment->setDomain(domain);
    if (Breakpad* breakpad = Breakpad::instance())
        breakpad->setWebBaseUrl(m_backendServerEnvironment->site());
    if (m_talk)
        m_talk->setServer(m_backendServerEnvironment->chat(), chatPort);

    QStringList records;
    for (const QHostAddress& address : addresses)
        records << QStringLiteral("QDnsHostAddressRecord(name: %1 value: %2)").arg(domain, address.toString());
    qCDebug(lcNetwork).noquote() << "Service domain" << domain << "backend" << m_backendServerEnvironment->backendType()
                                 << records.join(QLatin1String(", "));
    // The proxy must be set before the ping, which is what tests this way out.
    chooseProxy();
    sendPingRequest();
}

// Each successful look-up tries the next way out: directly first, then every system
// proxy in turn.
void SessionManager::chooseProxy()
{
    if (m_proxyIndex > m_candidateProxies.size())
        m_proxyIndex = -1;
    // An index outside the list, -1 included, means a direct connection. With two system proxies,
    // three calls starting from -1 pick direct, the first proxy and the second. With none, each
    // call picks direct.
    const QNetworkProxy proxy = m_proxyIndex >= 0 && m_proxyIndex < m_candidateProxies.size()
        ? m_candidateProxies.at(m_proxyIndex)
        : QNetworkProxy(QNetworkProxy::NoProxy);
    // Moves on before the result is known. That loses nothing, as pingReceived() reads the proxy
    // that worked from the network manager, not from this index.
    ++m_proxyIndex;
    networkAccessManager()->setProxy(proxy);
}

void SessionManager::sendPingRequest()
{
    qCDebug(lcNetwork) << "Sending WebPing";
    auto* request = new WebPingRequest(this);
    // The ping takes its retry count and delays from m_connectivityRetryTimer, the timer that
    // pingFailed() uses to plan further attempts.
    request->setRetryCount(m_connectivityRetryTimer->retryCount());
    request->setRetryDelays(m_connectivityRetryTimer->retryDelays());
    connect(request, &WebPingRequest::portalAnswered, this, &SessionManager::pingRedirected);
    connect(request, &AbstractHttpRequest::attemptUnanswered, this, &SessionManager::serviceUnanswered);
    connect(request, &AbstractHttpRequest::attemptBusy, this, &SessionManager::serviceBusy);
    // The failure callback gets the request itself, because pingFailed() reads from it why the
    // ping failed.
    request->sendOnce(this, [this] { pingReceived(); }, [this, request] { pingFailed(request); });
}

void SessionManager::pingReceived()
{
    m_connectivityRetryTimer->stop();
    qCDebug(lcNetwork) << "WebPing received";
    // Forgetting the portal's address lets pingRedirected() report the same portal again if it
    // comes back later.
    m_redirectUrl.clear();
    // The way out that answered becomes the proxy for the whole application and for the engine,
    // set before login() can start the engine.
    m_proxy = networkAccessManager()->proxy();
    QNetworkProxy::setApplicationProxy(m_proxy);
    if (m_talk)
        m_talk->setProxy(m_proxy);
    // Set before login(), which moves on to LoggingIn only when there are credentials; without
    // them the session stays Reachable.
    setSessionState(Reachable);
    login();
}

void SessionManager::pingRedirected(const QString& target)
{
    m_connectivityRetryTimer->stop();
    // Each retry may meet the same portal, so a target is announced once until it changes or a
    // ping succeeds.
    if (target == m_redirectUrl)
        return;
    m_redirectUrl = target;
    qCDebug(lcNetwork) << "WebPing possible captive portal detected. Redirecting to" << target;
    emit redirected(QUrl(target));
}

void SessionManager::pingFailed(const WebPingRequest* request)
{
    // The time-out is asked about first: an aborted QNetworkReply reports OperationCanceledError,
    // and a time-out that ended that way would otherwise fall into the branch below, which plans
    // no retry.
    if (request->timedOut() || request->networkError() == QNetworkReply::HostNotFoundError) {
        qCDebug(lcNetwork) << "WebPing timedout";
        m_connectivityRetryTimer->scheduleNextAttempt();
    } else if (request->networkError() == QNetworkReply::OperationCanceledError) {
        qCDebug(lcNetwork) << "WebPing canceled";
    } else {
        qCDebug(lcNetwork) << "WebPing failed";
        m_connectivityRetryTimer->scheduleNextAttempt();
    }
}

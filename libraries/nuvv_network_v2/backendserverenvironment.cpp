/*
 * Builds all addresses in setDomain() and stores them as finished strings, which the getters and
 * serviceUrl() only hand out. The backend type is fixed at construction and decides the host
 * prefixes. Until a domain other than the empty one is set, every address is empty. Each address
 * goes through ServiceOrigin before it is stored.
 */
#include "backendserverenvironment.h"

#include "util/serviceorigin.h"
#include "util/servicehosts.h"

#include <QLatin1String>

namespace {

// Ties a service to its path; a REST service under the API base needs only a new row here to get
// its URL.
struct ServicePath
{
    BackendServerEnvironment::Services service;
    const char* pattern;
};

// %0 is the API base of the backend.
const ServicePath apiServices[] = {
    {BackendServerEnvironment::Analytics, "%0/v3/info"},
    {BackendServerEnvironment::Talk, "%0/v3/talk"},
    {BackendServerEnvironment::OldTalk, "%0/v1/talk"},
    {BackendServerEnvironment::Registration, "%0/v1/registration"},
    {BackendServerEnvironment::Wallet, "%0/v1/wallet"},
    {BackendServerEnvironment::ProjectTrackerIntegration, "%0/v1/feedback"},
    {BackendServerEnvironment::JabberIntegration, "%0/jabber"},
    {BackendServerEnvironment::AccountNotifications, "%0/notifications"},
    {BackendServerEnvironment::MediaShare, "%0/mediashare"},
    {BackendServerEnvironment::KycProfile, "%0/kyc"},
    {BackendServerEnvironment::AntiSpam, "%0/v3/spam-report/report"},
    {BackendServerEnvironment::Account, "%0/v3/account"},
    {BackendServerEnvironment::Authentication, "%0/v3/authentication"},
    {BackendServerEnvironment::Avatar, "%0/v3/avatar"},
    {BackendServerEnvironment::UserLog, "%0/v3/user-log"},
    {BackendServerEnvironment::FiveTabs, "%0/v3/fivetabs"},
    {BackendServerEnvironment::DoGood, "%0/v3/do-good"},
    {BackendServerEnvironment::Feedback, "%0/v3/feedback"},
    {BackendServerEnvironment::Advertising, "%0/v3/ads"},
    {BackendServerEnvironment::Consent, "%0/v3/gdpr/confirm"},
    {BackendServerEnvironment::Network, "%0/v3/network"},
    {BackendServerEnvironment::RemoteSearch, "%0/v3/accounts"},
};

QString pattern(const char* text, const QString& value)
{
    // arg() fills the lowest-numbered marker, which is %0 in these patterns.
    return QString::fromLatin1(text).arg(value);
}

} // namespace

BackendServerEnvironment::BackendServerEnvironment(BackendType type)
    : m_backendType(type)
{
}

void BackendServerEnvironment::setDomain(const QString& domain)
{
    // A new object has an empty domain, so setting an empty one returns here as well.
    if (domain == m_domain)
        return;
    m_domain = domain;
    // Support has no pre-live host: both backends share this address.
    m_support = ServiceOrigin::apply(pattern("http://support.%0", domain));

    // Stays empty for the live backend, so that its API host begins with plain "api.".
    QString prefix;
    switch (m_backendType) {
    case LiveBackend:
        m_site = pattern("https://%0", domain);
        m_chat = pattern("chat.%0", domain);
        m_shop = pattern("https://shop.%0", domain);
        m_games = pattern("https://games.%0", domain);
        break;
    case PreLiveBackend:
        prefix = QStringLiteral("prelive-");
        m_site = pattern("https://prelive-site.%0", domain);
        m_chat = pattern("prelive-chat.%0", domain);
        m_shop = pattern("https://prelive-shop.%0", domain);
        m_games = pattern("https://prelive-games.%0", domain);
        break;
    }
    m_site = ServiceOrigin::apply(m_site);
    // The chat address is a bare host name without a scheme, unlike the sites around it, and so
    // takes the host variant.
    m_chat = ServiceOrigin::applyToHost(m_chat);
    m_shop = ServiceOrigin::apply(m_shop);
    m_games = ServiceOrigin::apply(m_games);

    // Both markers are filled in one pass. For the pre-live backend the host becomes
    // "prelive-api." followed by the domain, and Talk then gets that base with "/v3/talk" behind
    // it.
    const QString apiBase = QStringLiteral("https://%1api.%2").arg(prefix, domain);
    // The keys are the same on each call, so insert() replaces the URLs of the previous domain and
    // none of them lingers.
    for (const ServicePath& entry : apiServices)
        m_services.insert(entry.service, ServiceOrigin::apply(pattern(entry.pattern, apiBase)));
    // The connectivity check stays on plain http and the live host: captive portals answer it.
    m_services.insert(WebPing, ServiceOrigin::apply(pattern("http://api.%0/conectivitiycheck", domain)));
    // Does not depend on the domain or the backend.
    m_services.insert(Giphy, ServiceOrigin::apply(QLatin1String(ServiceHosts::giphyApiBase)));
}

QString BackendServerEnvironment::domain() const
{
    return m_domain;
}

QString BackendServerEnvironment::site() const
{
    return m_site;
}

QString BackendServerEnvironment::chat() const
{
    return m_chat;
}

QString BackendServerEnvironment::shop() const
{
    return m_shop;
}

QString BackendServerEnvironment::games() const
{
    return m_games;
}

QString BackendServerEnvironment::support() const
{
    return m_support;
}

BackendServerEnvironment::BackendType BackendServerEnvironment::backendType() const
{
    return m_backendType;
}

QString BackendServerEnvironment::serviceUrl(int service) const
{
    // None (0) is never inserted, so it gives an empty string too.
    return m_services.value(service);
}

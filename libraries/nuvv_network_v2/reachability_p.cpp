/*
 * Watches the network through a netlink socket and a file watcher, both of which lead to update().
 * The messages serve only as a wake-up: interfaces, name servers and proxies are read afresh and
 * compared with the stored values, and a difference is signalled through `q`. The open socket
 * doubles as the mark that monitoring is on, so it is opened first and closed last.
 */
#include "reachability_p.h"

#include "reachability.h"
#include "util/servicehosts.h"
#include "util/devconfig.h"
#include "util/sysroot.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QNetworkProxyFactory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString resolvConfPath()
{
    return SysRoot::path(QStringLiteral("/etc/resolv.conf"));
}

} // namespace

// Starts from "no proxy", which is also what Qt reports for a system without one, so such a
// machine signals no proxy change at the first start.
ReachabilityPrivate::ReachabilityPrivate(Reachability* q)
    : q(q)
    , m_watchedUrl(QStringLiteral("https://%1/").arg(QLatin1String(ServiceHosts::primaryDomain)))
    , m_proxies{QNetworkProxy(QNetworkProxy::NoProxy)}
{
}

ReachabilityPrivate::~ReachabilityPrivate()
{
    stopMonitoring();
}

void ReachabilityPrivate::startMonitoring()
{
    // A second start would otherwise leak the socket and its notifier.
    if (m_netlinkSocket >= 0)
        return;
    if (!openNetlinkSocket())
        return;
    m_notifier = new QSocketNotifier(m_netlinkSocket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ReachabilityPrivate::readNetlinkSocket);

    // Needs the socket opened above: isReachable() answers false as long as the descriptor is -1.
    m_reachable = isReachable();
    emit q->reachabilityChanged(m_reachable);

    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ReachabilityPrivate::update);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &ReachabilityPrivate::update);
    watchResolvConf();
    updateProxy();
    updateDns();
}

void ReachabilityPrivate::stopMonitoring()
{
    if (m_netlinkSocket < 0) {
        qDebug() << Q_FUNC_INFO << "not monitoring";
        return;
    }
    // The notifier goes before the descriptor is closed, so it never watches a closed number or
    // one the system has handed out again.
    delete m_notifier;
    m_notifier = nullptr;
    delete m_watcher;
    m_watcher = nullptr;
    ::close(m_netlinkSocket);
    m_netlinkSocket = -1;
    // Reset without a signal; the next start reports its verdict in any case.
    m_reachable = false;
}

// Loopback counts only when DevConfig supplies a valid service URL.
bool ReachabilityPrivate::isReachable() const
{
    return m_netlinkSocket >= 0 && hasUsableInterface(DevConfig::serviceUrl().isValid());
}

QList<QNetworkProxy> ReachabilityPrivate::systemProxies() const
{
    return m_proxies;
}

QList<QHostAddress> ReachabilityPrivate::nameservers(const QString& resolvConfPath)
{
    QList<QHostAddress> addresses;
    QFile file(resolvConfPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return addresses;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 2 || fields.first() != "nameserver")
            continue;
        const QHostAddress address(QString::fromLatin1(fields.at(1)));
        // An entry that does not parse as an address is dropped and the rest are kept.
        if (!address.isNull())
            addresses.append(address);
    }
    return addresses;
}

bool ReachabilityPrivate::hasUsableInterface(bool loopbackCounts)
{
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) {
        qDebug() << Q_FUNC_INFO << "getifaddrs failed:" << std::strerror(errno);
        return false;
    }
    bool usable = false;
    for (const ifaddrs* entry = interfaces; entry && !usable; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // getifaddrs lists interfaces without an address too, with a null ifa_addr.
        if (!entry->ifa_addr || !(flags & IFF_UP) || !(flags & IFF_RUNNING))
            continue;
        if ((flags & IFF_LOOPBACK) && !loopbackCounts)
            continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            usable = true;
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            usable = !IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr);
        }
    }
    ::freeifaddrs(interfaces);
    return usable;
}

bool ReachabilityPrivate::openNetlinkSocket()
{
    // Non-blocking, because readNetlinkSocket() reads until nothing is left and would otherwise
    // hang there.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        qDebug() << Q_FUNC_INFO << "Failed to open the netlink socket:" << std::strerror(errno);
        return false;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Subscribes to link changes and to IPv4 and IPv6 address changes.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        qDebug() << Q_FUNC_INFO << "Failed to bind the netlink socket:" << std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_netlinkSocket = fd;
    return true;
}

void ReachabilityPrivate::readNetlinkSocket()
{
    // Any message means "look again": the messages themselves are not needed.
    char buffer[8192];
    for (;;) {
        const ssize_t received = ::recv(m_netlinkSocket, buffer, sizeof buffer, 0);
        // ENOBUFS means the kernel dropped messages. That does no harm here, as update() reads the
        // whole state again. An empty queue (EAGAIN) ends the loop, so a burst of messages costs
        // one update.
        if (received > 0 || (received < 0 && (errno == EINTR || errno == ENOBUFS)))
            continue;
        break;
    }
    update();
}

// Runs again at every update, because QFileSystemWatcher stops watching a file once it is removed
// or replaced. The existence checks keep missing paths away from addPath.
void ReachabilityPrivate::watchResolvConf()
{
    // The folder shows the file being replaced; the file its rewrites in place.
    const QString path = resolvConfPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!m_watcher->directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    if (!m_watcher->files().contains(path) && QFileInfo::exists(path))
        m_watcher->addPath(path);
}

void ReachabilityPrivate::update()
{
    if (m_watcher)
        watchResolvConf();
    updateReachability();
    updateDns();
    updateProxy();
}

void ReachabilityPrivate::updateReachability()
{
    const bool reachable = isReachable();
    if (reachable == m_reachable)
        return;
    // Stored before the signal, so that a slot causing another update does not report the same
    // change twice.
    m_reachable = reachable;
    qDebug() << Q_FUNC_INFO << "network" << (reachable ? "connected" : "disconnected");
    emit q->reachabilityChanged(reachable);
}

void ReachabilityPrivate::updateDns()
{
    const QList<QHostAddress> current = nameservers(resolvConfPath());
    if (current == m_nameservers)
        return;
    const bool wasFilled = !m_nameservers.isEmpty();
    qDebug() << Q_FUNC_INFO << "old: " << m_nameservers;
    m_nameservers = current;
    qDebug() << Q_FUNC_INFO << "new: " << m_nameservers;
    // The first fill after a start is no change.
    if (wasFilled)
        emit q->ipAddressChanged();
}

// Has no first-fill exception: a system proxy found at the first start differs from the initial
// "no proxy" and is signalled.
void ReachabilityPrivate::updateProxy()
{
    const QList<QNetworkProxy> current = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(m_watchedUrl));
    if (current == m_proxies)
        return;
    m_proxies = current;
    qDebug() << Q_FUNC_INFO << "proxy settings changed.";
    emit q->proxySettingsChanged();
}

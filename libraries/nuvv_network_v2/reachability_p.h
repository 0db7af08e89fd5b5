#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QUrl>

class QFileSystemWatcher;
class QSocketNotifier;
class Reachability;

// The Linux side of Reachability. A netlink socket reports links and addresses coming
// and going; a file watcher reports changes of resolv.conf. On either, the verdict
// (some interface that is up and running has a usable address), the name servers and
// the system proxy of `watchedUrl` are read again, and each one that changed is
// reported.
class ReachabilityPrivate : public QObject
{
public:
    explicit ReachabilityPrivate(Reachability* q);
    ~ReachabilityPrivate() override;

    void startMonitoring();
    void stopMonitoring();
    bool isReachable() const;
    QList<QNetworkProxy> systemProxies() const;

    // The "nameserver" entries of a resolv.conf file in their order; empty when the
    // file cannot be read.
    static QList<QHostAddress> nameservers(const QString& resolvConfPath);
    // Loopback interfaces count only when `loopbackCounts`; IPv6 link-local addresses,
    // which every interface has as soon as it is up, never do.
    static bool hasUsableInterface(bool loopbackCounts);

private:
    bool openNetlinkSocket();
    void readNetlinkSocket();
    void watchResolvConf();
    void update();
    void updateReachability();
    void updateDns();
    void updateProxy();

    Reachability* q;
    const QUrl m_watchedUrl;
    int m_netlinkSocket = -1;
    QSocketNotifier* m_notifier = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    bool m_reachable = false;
    // Kept across a stop, like the first reading after a start is compared with them.
    QList<QHostAddress> m_nameservers;
    QList<QNetworkProxy> m_proxies;
};

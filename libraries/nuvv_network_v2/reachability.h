#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QObject>

#include <memory>

class ReachabilityPrivate;

// Whether the machine has a network connection, and when its network settings change:
// the name servers (ipAddressChanged) or the system proxy of the internet
// (proxySettingsChanged). Everything happens on the thread that owns the object.
// Tests replace it by a subclass that reports what they script.
class Reachability : public QObject
{
    Q_OBJECT

public:
    explicit Reachability(QObject* parent = nullptr);
    ~Reachability() override;

    // Starting reports the current verdict at once; when the network cannot be watched,
    // monitoring stays off and nothing is reported.
    virtual void startMonitoring();
    virtual void stopMonitoring();
    // False while monitoring is off.
    virtual bool isReachable() const;
    // The system's proxies for the internet as last read.
    virtual QList<QNetworkProxy> systemProxies() const;

signals:
    void reachabilityChanged(bool reachable);
    void ipAddressChanged();
    void proxySettingsChanged();

private:
    std::unique_ptr<ReachabilityPrivate> d;
};

#pragma once

#include "dnsresolver.h"
#include "reachability.h"

#include <QHash>
#include <QStringList>
#include <QTimer>

// A network that is there or not as the test says.
class FakeReachability : public Reachability
{
    Q_OBJECT

public:
    using Reachability::Reachability;

    void startMonitoring() override
    {
        m_monitoring = true;
        emit reachabilityChanged(m_reachable);
    }
    void stopMonitoring() override { m_monitoring = false; }
    bool isReachable() const override { return m_monitoring && m_reachable; }
    QList<QNetworkProxy> systemProxies() const override { return m_proxies; }

    // Reported at once while monitoring.
    void setReachable(bool reachable)
    {
        m_reachable = reachable;
        if (m_monitoring)
            emit reachabilityChanged(reachable);
    }
    void setSystemProxies(const QList<QNetworkProxy>& proxies) { m_proxies = proxies; }

private:
    bool m_monitoring = false;
    bool m_reachable = true;
    QList<QNetworkProxy> m_proxies;
};

// Answers look-ups as scripted, on the next turn of the event loop; a name without a
// script is found at 192.0.2.1.
class FakeDnsResolver : public DnsResolver
{
    Q_OBJECT

public:
    enum Outcome { Found, Fails, Silent };

    using DnsResolver::DnsResolver;

    // The outcomes of the name's next look-ups in turn, the last one repeating.
    void script(const QString& name, const QList<Outcome>& outcomes) { m_scripts.insert(name, outcomes); }

    void lookup(const QString& name) override
    {
        m_lookups << name;
        QList<Outcome>& outcomes = m_scripts[name];
        const Outcome outcome = outcomes.isEmpty() ? Found : outcomes.first();
        if (outcomes.size() > 1)
            outcomes.removeFirst();
        const int generation = ++m_generations[name];
        if (outcome == Silent)
            return;
        QTimer::singleShot(0, this, [this, name, outcome, generation] {
            if (m_generations.value(name) != generation)
                return;
            if (outcome == Found)
                emit finished(name, QDnsLookup::NoError, QString(), {QHostAddress(QStringLiteral("192.0.2.1"))});
            else
                emit finished(name, QDnsLookup::ServerFailureError, QStringLiteral("Server failure"), {});
        });
    }
    void abort(const QString& name) override
    {
        m_aborts << name;
        ++m_generations[name];
    }

    QStringList lookups() const { return m_lookups; }
    QStringList aborts() const { return m_aborts; }

private:
    QHash<QString, QList<Outcome>> m_scripts;
    QHash<QString, int> m_generations;
    QStringList m_lookups;
    QStringList m_aborts;
};

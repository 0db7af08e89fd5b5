/*
 * Runs an IPv4 address look-up per name and keeps it in m_lookups until it finishes or is aborted.
 * A new lookup() aborts an earlier one for the same name, and an aborted look-up reports nothing.
 */
#include "systemdnsresolver.h"

void SystemDnsResolver::lookup(const QString& name)
{
    abort(name);
    auto* dnsLookup = new QDnsLookup(QDnsLookup::A, name, this);
    m_lookups.insert(name, dnsLookup);
    connect(dnsLookup, &QDnsLookup::finished, this, [this, name, dnsLookup] {
        QList<QHostAddress> addresses;
        for (const QDnsHostAddressRecord& record : dnsLookup->hostAddressRecords())
            addresses.append(record.value());
        m_lookups.remove(name);
        // Deleted later because its own signal is still being delivered and its error is read
        // below.
        dnsLookup->deleteLater();
        emit finished(name, dnsLookup->error(), dnsLookup->errorString(), addresses);
    });
    dnsLookup->lookup();
}

void SystemDnsResolver::abort(const QString& name)
{
    QDnsLookup* dnsLookup = m_lookups.take(name);
    if (!dnsLookup)
        return;
    // QDnsLookup emits finished() when aborted; blocking it keeps the handler from running.
    dnsLookup->blockSignals(true);
    dnsLookup->abort();
    dnsLookup->deleteLater();
}

/*
 * Resolves names through the operating system, with at most one look-up per name on record.
 */
#pragma once

#include "dnsresolver.h"

#include <QHash>
#include <QPointer>

// The system's resolver, through QDnsLookup.
class SystemDnsResolver : public DnsResolver
{
    Q_OBJECT

public:
    using DnsResolver::DnsResolver;

    void lookup(const QString& name) override;
    void abort(const QString& name) override;

private:
    // An entry reads as null once its look-up object is gone.
    QHash<QString, QPointer<QDnsLookup>> m_lookups;
};

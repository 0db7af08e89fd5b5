/*
 * Passes each call on to ReachabilityPrivate, which emits this class's signals.
 */
#include "reachability.h"

#include "reachability_p.h"

Reachability::Reachability(QObject* parent)
    : QObject(parent)
    , d(new ReachabilityPrivate(this))
{
}

// Defined here because unique_ptr needs the complete ReachabilityPrivate to delete it.
Reachability::~Reachability() = default;

void Reachability::startMonitoring()
{
    d->startMonitoring();
}

void Reachability::stopMonitoring()
{
    d->stopMonitoring();
}

bool Reachability::isReachable() const
{
    return d->isReachable();
}

QList<QNetworkProxy> Reachability::systemProxies() const
{
    return d->systemProxies();
}

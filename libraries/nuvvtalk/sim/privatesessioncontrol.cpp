// The private sessions of the service, for a host that keeps something of a session (the
// files uploaded during it) only while it runs.
#include "nuvv/sim.h"

#include "sim/jid.h"
#include "sim/service.h"
#include "sim/world.h"

namespace nuvv::sim {

QString runningPrivateSession(const QString& jid, const QString& peer)
{
    const Jid account(jid.toUtf8().constData());
    const Jid other(peer.toUtf8().constData());
    if (!account.isValid() || !other.isValid())
        return QString();
    return World::instance()->service()->privateSessions().runningSession(account.bareText(), other.bareText());
}

void setPrivateSessionEndHandler(std::function<void(const QString& session)> handler)
{
    World::instance()->service()->privateSessions().setEndHandler(std::move(handler));
}

} // namespace nuvv::sim

/*
 * Gives a scripted peer an account under its bare JID unless it has one, registers it with the
 * chat service and notes the change; an invalid JID does nothing.
 */
#include "nuvv/sim.h"

#include "sim/chatservice.h"
#include "sim/jid.h"
#include "sim/service.h"
#include "sim/world.h"

#include <QUuid>

namespace nuvv::sim {

void addScriptedPeer(const QString& jid)
{
    const Jid parsed(jid.toUtf8().constData());
    if (!parsed.isValid())
        return;
    Service* service = World::instance()->service();
    if (!service->accounts().contains(parsed.bareText()))
        service->accounts().add(parsed.bareText(), QUuid::createUuid().toString());
    service->chat()->addScriptedPeer(parsed.bareText());
    service->noteChange();
}

} // namespace nuvv::sim

/*
 * Passes state export, import and change tracking, and the password checker, to the service owned
 * by World::instance(). The first call of any of these therefore also creates the world, and loads
 * its seed file if one is configured.
 */
#include "nuvv/sim.h"

#include "sim/service.h"
#include "sim/world.h"

namespace nuvv::sim {

QJsonObject exportServiceState()
{
    return World::instance()->service()->exportState();
}

bool importServiceState(const QJsonObject& state, QString* error)
{
    return World::instance()->service()->importState(state, error);
}

void setServiceChangeHandler(std::function<bool()> handler)
{
    World::instance()->service()->setChangeHandler(std::move(handler));
}

ServiceStateChanges takeServiceStateChanges(bool whole)
{
    return World::instance()->service()->takeStateChanges(whole);
}

void setPasswordChecker(PasswordChecker checker)
{
    // The service is fetched once, so the wait and the new checker concern the same one.
    Service* service = World::instance()->service();
    // A check underway holds the checker it began with, and what that uses.
    service->waitForLoginChecks();
    service->accounts().setPasswordChecker(std::move(checker));
}

} // namespace nuvv::sim

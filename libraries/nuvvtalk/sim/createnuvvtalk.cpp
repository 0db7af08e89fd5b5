#include "nuvv/exports.h"
#include "nuvv/sim.h"
#include "sim/session.h"
#include "sim/world.h"

#include <QCoreApplication>

#include <atomic>

namespace {

std::atomic<bool> engineAvailable{true};

} // namespace

void nuvv::sim::setEngineAvailable(bool available)
{
    engineAvailable = available;
}

// The engine runs on the application's event loop: without one there is no engine.
extern "C" int CreateNuvvTalk(nuvv::ITalk** out)
{
    if (!out || !engineAvailable || !QCoreApplication::instance())
        return 0;
    *out = nuvv::sim::World::instance()->createSession();
    return 1;
}

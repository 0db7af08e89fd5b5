#include "nuvv/exports.h"
#include "sim/session.h"
#include "sim/world.h"

#include <QCoreApplication>

// The engine runs on the application's event loop: without one there is no engine.
extern "C" int CreateNuvvTalk(nuvv::ITalk** out)
{
    if (!out || !QCoreApplication::instance())
        return 0;
    *out = nuvv::sim::World::instance()->createSession();
    return 1;
}

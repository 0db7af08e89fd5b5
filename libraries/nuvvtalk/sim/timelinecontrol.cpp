/*
 * Sets, advances or resets the chat service's item clock in milliseconds since the epoch, looking
 * the clock up through World on each call.
 */
#include "nuvv/sim.h"

#include "sim/chatservice.h"
#include "sim/service.h"
#include "sim/world.h"

namespace nuvv::sim {

namespace {

ItemClock& itemClock()
{
    return World::instance()->service()->chat()->clock();
}

} // namespace

void setClock(const QDateTime& utc)
{
    itemClock().set(utc.toMSecsSinceEpoch());
}

void advanceClock(qint64 ms)
{
    itemClock().advance(ms);
}

void resetClock()
{
    itemClock().reset();
}

} // namespace nuvv::sim

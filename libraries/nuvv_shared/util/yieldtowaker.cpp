#include "util/yieldtowaker.h"

#include "util/ordinaryscheduling.h"

#include <sched.h>

namespace Util {

bool yieldToWaker()
{
    const int policy = sched_getscheduler(0);
    sched_param own{};
    if (policy < 0 || sched_getparam(0, &own) != 0)
        return false;
    // A batch thread is never woken into pre-empting a running one; its share of the processor
    // is what it was.
    const sched_param parameters{};
    if (sched_setscheduler(0, SCHED_BATCH, &parameters) != 0)
        return false;
    OrdinaryScheduling::remember(policy, own.sched_priority);
    return true;
}

} // namespace Util

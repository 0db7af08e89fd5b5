#include "util/yieldtowaker.h"

#include <sched.h>

namespace Util {

bool yieldToWaker()
{
    // A batch thread is never woken into pre-empting a running one; its share of the processor
    // is what it was.
    const sched_param parameters{};
    return sched_setscheduler(0, SCHED_BATCH, &parameters) == 0;
}

} // namespace Util

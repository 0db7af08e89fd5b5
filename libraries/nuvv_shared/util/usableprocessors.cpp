/*
 * Counts the processors in the affinity mask, falling back to Qt's count when the call fails.
 */
#include "util/usableprocessors.h"

#include <QThread>

#include <sched.h>

namespace Util {

int usableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return qMax(1, CPU_COUNT(&set));
    return qMax(1, QThread::idealThreadCount());
}

} // namespace Util

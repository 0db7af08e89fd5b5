/*
 * Wraps the platform's waiter so that pid 0, naming no process, never reaches it.
 */
#include "util/processwaiter.h"

namespace Util {

bool waitForPid(quint64 pid, int timeoutMs)
{
    return pid != 0 && ProcessWaiter::system().waitForExit(pid, timeoutMs);
}

bool waitUntilEnded(quint64 pid, int timeoutMs)
{
    // A false wait may also mean the process was already gone, so isRunning tells that from a
    // timeout.
    return pid == 0 || waitForPid(pid, timeoutMs) || !ProcessWaiter::system().isRunning(pid);
}

} // namespace Util

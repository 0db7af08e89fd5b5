#pragma once

#include <QtGlobal>

// Waiting for another process to end.
class ProcessWaiter
{
public:
    virtual ~ProcessWaiter() = default;

    // Blocks up to `timeoutMs` (negative: without limit) until the process ends. True only
    // when it ended in that time; false at once when there is no such process.
    virtual bool waitForExit(quint64 pid, int timeoutMs) const = 0;
    // True while the process runs (one that has exited but is not reaped yet does not).
    virtual bool isRunning(quint64 pid) const = 0;

    // The platform's implementation.
    static const ProcessWaiter& system();
};

namespace Util {

// Waits for the process `pid` (0 names none) through the platform's waiter.
bool waitForPid(quint64 pid, int timeoutMs);
// Waits the same way; true when the process `pid` has ended or there is none (0 names
// none), false when it still runs after `timeoutMs`.
bool waitUntilEnded(quint64 pid, int timeoutMs);

} // namespace Util

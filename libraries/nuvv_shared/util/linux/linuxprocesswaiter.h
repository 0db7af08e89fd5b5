#pragma once

#include "util/processwaiter.h"

// Waits on a process file descriptor, or, where the kernel has none, looks at the
// process every 50 ms.
class LinuxProcessWaiter : public ProcessWaiter
{
public:
    enum class Method {
        ProcessDescriptor,
        Polling,
    };

    explicit LinuxProcessWaiter(Method method = Method::ProcessDescriptor);

    bool waitForExit(quint64 pid, int timeoutMs) const override;
    bool isRunning(quint64 pid) const override;

private:
    Method m_method;
};

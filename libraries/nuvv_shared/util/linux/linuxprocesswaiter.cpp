/*
 * Waits for a process, which need not be a child of this one, to end. waitForExit() prefers a
 * process descriptor, which poll() reports as readable once the process exits; otherwise it
 * samples the state through signal 0 and /proc. Both ways yield an Outcome, which finished() logs
 * and reduces to a bool.
 */
#include "util/linux/linuxprocesswaiter.h"

#include "util/clock.h"
#include "util/logging.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <limits>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// While polling, an exit can go unnoticed for about this long.
constexpr int kPollIntervalMs = 50;

enum class Outcome {
    Exited,
    TimedOut,
    Failed,
};

const char* outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Exited:
        return "exited";
    case Outcome::TimedOut:
        return "timed out";
    case Outcome::Failed:
        break;
    }
    return "failed";
}

enum class ProcessState {
    Running,
    Ended, // exited, not yet reaped by its parent
    Gone,
};

ProcessState processState(pid_t pid)
{
    // Signal 0 delivers nothing and only checks the target. A refusal for lack of permission still
    // proves that the process exists, so only ESRCH means gone.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return ProcessState::Gone;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return ProcessState::Gone;
    // "pid (name) S ...": the state follows the last parenthesis, the name may hold any.
    const QByteArray line = stat.readAll();
    // In "42 (a) b) S 1" the last parenthesis is at index 8 and the state at 10. A line too short
    // to hold a state counts as 'X', hence ended.
    const int nameEnd = line.lastIndexOf(')');
    const char state = nameEnd >= 0 && nameEnd + 2 < line.size() ? line.at(nameEnd + 2) : 'X';
    return state == 'Z' || state == 'X' ? ProcessState::Ended : ProcessState::Running;
}

// Milliseconds left until `deadline`, or -1 for a wait without limit.
int remainingMs(qint64 deadline)
{
    if (deadline < 0)
        return -1;
    // A passed deadline gives 0, because poll() would take a negative number as a wait without
    // limit.
    return int(qBound<qint64>(0, deadline - Clock::monotonicMs(), std::numeric_limits<int>::max()));
}

qint64 deadlineAfter(int timeoutMs)
{
    return timeoutMs < 0 ? -1 : Clock::monotonicMs() + timeoutMs;
}

Outcome waitOnDescriptor(int fd, int timeoutMs)
{
    // Fixed once, so that a wait resumed after a signal gets only the time left.
    const qint64 deadline = deadlineAfter(timeoutMs);
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0)
            return Outcome::Exited;
        if (ready == 0)
            return Outcome::TimedOut;
        if (errno != EINTR)
            return Outcome::Failed;
    }
}

Outcome waitByPolling(pid_t pid, int timeoutMs)
{
    const qint64 deadline = deadlineAfter(timeoutMs);
    for (;;) {
        // The state is checked before the time, so a timeout of 0 still gets one look.
        if (processState(pid) != ProcessState::Running)
            return Outcome::Exited;
        const int left = remainingMs(deadline);
        if (left == 0)
            return Outcome::TimedOut;
        // The last sleep is shortened to the time left: 120 ms passes as roughly 50, 50 and 20.
        QThread::msleep(left < 0 ? kPollIntervalMs : qMin(left, kPollIntervalMs));
    }
}

// Through syscall(): the C library's declaration lacks C linkage for C++ callers.
int openProcessDescriptor(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

// A larger number names no process; cutting it down would name another one.
bool namesProcess(quint64 pid)
{
    return pid != 0 && pid <= quint64(std::numeric_limits<pid_t>::max());
}

void logWaiting(pid_t pid)
{
    qCDebug(lcShared) << "Waiting for old process (pid: " << pid << ") to exit...";
}

bool finished(Outcome outcome)
{
    qCDebug(lcShared) << "Waiting finished:" << outcomeName(outcome);
    return outcome == Outcome::Exited;
}

} // namespace

LinuxProcessWaiter::LinuxProcessWaiter(Method method)
    : m_method(method)
{
}

bool LinuxProcessWaiter::waitForExit(quint64 pid, int timeoutMs) const
{
    if (!namesProcess(pid))
        return false;
    const pid_t id = pid_t(pid);

    if (m_method == Method::ProcessDescriptor) {
        const int fd = openProcessDescriptor(id);
        if (fd >= 0) {
            logWaiting(id);
            const Outcome outcome = waitOnDescriptor(fd, timeoutMs);
            ::close(fd);
            return finished(outcome);
        }
        // Only a kernel without the call leads on to polling; other errors, such as ESRCH for a
        // process that does not exist, return false.
        if (errno != ENOSYS)
            return false;
    }

    // A process that ended but is not yet reaped passes here, and the polling then reports its
    // exit at once.
    if (processState(id) == ProcessState::Gone)
        return false;
    logWaiting(id);
    return finished(waitByPolling(id, timeoutMs));
}

bool LinuxProcessWaiter::isRunning(quint64 pid) const
{
    return namesProcess(pid) && processState(pid_t(pid)) == ProcessState::Running;
}

const ProcessWaiter& ProcessWaiter::system()
{
    static const LinuxProcessWaiter waiter;
    return waiter;
}

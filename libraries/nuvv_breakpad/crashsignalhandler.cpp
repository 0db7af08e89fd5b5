#include "crashsignalhandler.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int signalCount = int(sizeof fatalSignals / sizeof fatalSignals[0]);
// The report gives the monitor 5000 ms of silence after the release's time; this ends a
// process whose report hangs too.
constexpr int crashThreadWaitMs = CrashSignalHandler::releaseWaitMs + 5000 + 500;
constexpr int maxFrames = 64;

std::atomic<bool> crashStarted{false};
// Installing and removing handlers; never taken in the signal handler.
std::mutex installMutex;
// The stack the handler runs on in the installing thread, so that a stack overflow there
// is reported too. Never freed: a signal may still be on it.
alignas(16) char alternateStack[64 * 1024];

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "?";
    }
}

// What follows runs in the signal handler: write(2) only, no allocation, no locks.
void writeText(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const char* text)
{
    writeText(fd, text, strlen(text));
}

void writeNumber(int fd, unsigned long long value, unsigned base)
{
    char digits[32];
    int start = int(sizeof digits);
    do {
        digits[--start] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && start > 0);
    writeText(fd, digits + start, sizeof digits - size_t(start));
}

qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until `fd` is readable or `timeoutMs` have passed, through interruptions.
void waitReadable(int fd, int timeoutMs)
{
    const qint64 end = monotonicMs() + timeoutMs;
    for (qint64 left = timeoutMs; left > 0; left = end - monotonicMs()) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(fd < 0 ? nullptr : &entry, fd < 0 ? 0 : 1, int(left));
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return;
    }
}

void waitForWake(int fd)
{
    uint64_t value = 0;
    while (::read(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool wake(int fd)
{
    const uint64_t one = 1;
    return ::write(fd, &one, sizeof one) == sizeof one;
}

pid_t currentThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

} // namespace

struct CrashSignalHandler::Private
{
    static void handleSignal(int signal, siginfo_t* info, void* context);
    void writeDump(int signal, const siginfo_t* info) const;
    void runCrashThread();
    void runReleaseThread();

    static std::atomic<Private*> installed;

    std::function<void()> release;
    Callback report;
    QString dumpPath;
    std::string encodedDumpPath;
    int wakeFd = -1;
    int doneFd = -1;
    int releaseWakeFd = -1;
    int releaseDoneFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<pid_t> crashThreadId{0};
    std::atomic<pid_t> releaseThreadId{0};
    std::thread crashThread;
    std::thread releaseThread;
    struct sigaction previousActions[signalCount] = {};
    Private* previousHandler = nullptr;
};

std::atomic<CrashSignalHandler::Private*> CrashSignalHandler::Private::installed{nullptr};

void CrashSignalHandler::Private::handleSignal(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    Private* self = installed.load();
    const bool first = !crashStarted.exchange(true);
    if (self && first) {
        self->writeDump(signal, info);
        if (wake(self->wakeFd))
            waitReadable(self->doneFd, crashThreadWaitMs);
    } else if (self && currentThreadId() != self->crashThreadId.load()
               && currentThreadId() != self->releaseThreadId.load()) {
        // Another thread crashed meanwhile: the first crash ends the process once reported.
        waitReadable(-1, crashThreadWaitMs);
    }
    // Blocked while it is handled, the signal is delivered again as the handler returns,
    // now with the default action, which ends the process.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

void CrashSignalHandler::Private::writeDump(int signal, const siginfo_t* info) const
{
    const int fd = ::open(encodedDumpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeText(fd, "Signal: ");
    writeNumber(fd, unsigned(signal), 10);
    writeText(fd, " ");
    writeText(fd, signalName(signal));
    writeText(fd, "\nCode: ");
    writeNumber(fd, unsigned(info ? info->si_code : 0) & 0xffffffffu, 10);
    writeText(fd, "\nAddress: 0x");
    writeNumber(fd, info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, 16);
    writeText(fd, "\nProcess: ");
    writeNumber(fd, unsigned(::getpid()), 10);
    writeText(fd, "\nThread: ");
    writeNumber(fd, unsigned(currentThreadId()), 10);
    writeText(fd, "\nBacktrace:\n");
    void* frames[maxFrames];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, maxFrames), fd);
    writeText(fd, "Maps:\n");
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(maps, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0)
                writeText(fd, buffer, size_t(got));
        }
        ::close(maps);
    }
    ::close(fd);
}

void CrashSignalHandler::Private::runCrashThread()
{
    crashThreadId.store(currentThreadId());
    waitForWake(wakeFd);
    if (stopping.load())
        return;
    if (wake(releaseWakeFd))
        waitReadable(releaseDoneFd, releaseWaitMs);
    if (report)
        report(dumpPath);
    wake(doneFd);
}

void CrashSignalHandler::Private::runReleaseThread()
{
    releaseThreadId.store(currentThreadId());
    waitForWake(releaseWakeFd);
    if (stopping.load())
        return;
    if (release)
        release();
    wake(releaseDoneFd);
}

CrashSignalHandler::CrashSignalHandler(const QString& dumpFolder, std::function<void()> release, Callback report)
    : d(std::make_unique<Private>())
{
    d->release = std::move(release);
    d->report = std::move(report);
    QDir().mkpath(dumpFolder);
    d->dumpPath = QDir(dumpFolder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)
                                            + QLatin1String(".dmp"));
    d->encodedDumpPath = QFile::encodeName(d->dumpPath).toStdString();
    d->wakeFd = ::eventfd(0, EFD_CLOEXEC);
    d->doneFd = ::eventfd(0, EFD_CLOEXEC);
    d->releaseWakeFd = ::eventfd(0, EFD_CLOEXEC);
    d->releaseDoneFd = ::eventfd(0, EFD_CLOEXEC);
    // backtrace() loads its unwinder on first use, which must not happen in the handler.
    void* frame[1];
    ::backtrace(frame, 1);
    // The two threads take no signal from birth: a fatal one sent to the process (kill)
    // must reach a thread the crash path does not need. A fault of their own still ends
    // the process, the kernel then unblocking the signal with its default action.
    sigset_t all;
    sigset_t previousMask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previousMask);
    d->crashThread = std::thread([self = d.get()] { self->runCrashThread(); });
    d->releaseThread = std::thread([self = d.get()] { self->runReleaseThread(); });
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    std::lock_guard<std::mutex> lock(installMutex);
    struct sigaction action = {};
    action.sa_sigaction = &Private::handleSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < signalCount; ++i)
        ::sigaction(fatalSignals[i], &action, &d->previousActions[i]);
    d->previousHandler = Private::installed.exchange(d.get());
}

CrashSignalHandler::~CrashSignalHandler()
{
    {
        std::lock_guard<std::mutex> lock(installMutex);
        if (Private::installed.load() == d.get()) {
            for (int i = 0; i < signalCount; ++i)
                ::sigaction(fatalSignals[i], &d->previousActions[i], nullptr);
            Private::installed.store(d->previousHandler);
        } else {
            // A later handler stands above this one: it now falls back to what this one did.
            for (Private* above = Private::installed.load(); above; above = above->previousHandler) {
                if (above->previousHandler == d.get()) {
                    above->previousHandler = d->previousHandler;
                    std::memcpy(above->previousActions, d->previousActions, sizeof d->previousActions);
                    break;
                }
            }
        }
    }
    d->stopping.store(true);
    for (auto [fd, thread] : {std::make_pair(d->wakeFd, &d->crashThread), std::make_pair(d->releaseWakeFd, &d->releaseThread)}) {
        if (wake(fd) && thread->joinable())
            thread->join();
        else if (thread->joinable())
            thread->detach();
    }
    for (int fd : {d->wakeFd, d->doneFd, d->releaseWakeFd, d->releaseDoneFd})
        ::close(fd);
}

QString CrashSignalHandler::dumpPath() const
{
    return d->dumpPath;
}

bool CrashSignalHandler::crashBegun()
{
    return crashStarted.load();
}

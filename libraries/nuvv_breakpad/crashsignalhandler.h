#pragma once

#include <QString>

#include <functional>
#include <memory>

// Catches the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) on an alternate
// stack. The handler writes a text dump "<uuid>.dmp" (signal, fault address, backtrace,
// memory map; no memory contents) with async-signal-safe calls only, wakes two threads of
// its own, waits for them (bounded) and lets the signal end the process: one runs
// `release` (closing files), the other `report` with the dump's path once `release` is
// done or has had its time. The crashed thread may hold a lock that `release` waits for,
// the heap's among them: the report goes all the same, and the process ends in time.
// The newest handler is the installed one; destroying it puts the one before back.
class CrashSignalHandler
{
public:
    using Callback = std::function<void(const QString& dumpPath)>;

    // How long `report` waits for `release`: room for closing the logs on a busy machine,
    // short of the wait that a thread stuck on a lock the crash holds would otherwise cost.
    static constexpr int releaseWaitMs = 4000;

    CrashSignalHandler(const QString& dumpFolder, std::function<void()> release, Callback report);
    ~CrashSignalHandler();

    CrashSignalHandler(const CrashSignalHandler&) = delete;
    CrashSignalHandler& operator=(const CrashSignalHandler&) = delete;

    // The file the next crash writes.
    QString dumpPath() const;

    // True from the moment a fatal signal reached a handler of this process: the process
    // is going down, and nothing new may be started or written to the monitor.
    static bool crashBegun();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

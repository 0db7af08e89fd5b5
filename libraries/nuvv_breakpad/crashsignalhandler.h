#pragma once

#include <QString>

#include <functional>
#include <memory>

// Catches the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) on an alternate
// stack. The handler writes a text dump "<uuid>.dmp" (signal, fault address, backtrace,
// memory map; no memory contents) with async-signal-safe calls only, wakes a thread of
// its own that runs the callback with the dump's path, waits for it (bounded) and lets
// the signal end the process. The newest handler is the installed one; destroying it puts
// the one before back.
class CrashSignalHandler
{
public:
    using Callback = std::function<void(const QString& dumpPath)>;

    CrashSignalHandler(const QString& dumpFolder, Callback callback);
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

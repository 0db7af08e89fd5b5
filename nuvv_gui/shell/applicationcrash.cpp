/*
 * Pauses the crash reporter's watchdog while the machine sleeps or the session is locked, and
 * reports an exception that escaped an event handler before the program aborts.
 */
#include "desktop/sessionlockwatcher.h"
#include "shell/application.h"

#include "breakpad.h"

#include <cstdlib>

void Application::connectCrashReporter()
{
    connect(this, &Application::goingToSleep, this, [] {
        if (Breakpad* breakpad = Breakpad::instance())
            breakpad->stopWatching();
    });
    // A machine that wakes into a locked session leaves the watchdog to the unlock.
    connect(this, &Application::wakeUp, this, [this] {
        Breakpad* breakpad = Breakpad::instance();
        if (breakpad && !(m_sessionLockWatcher && m_sessionLockWatcher->isLocked()))
            breakpad->startWatching();
    });
}

void Application::setSessionLockWatcher(SessionLockWatcher* watcher)
{
    // Deleting the old watcher also drops its lockChanged connection. After a null watcher there
    // is none, and wakeUp then treats the session as unlocked.
    delete m_sessionLockWatcher;
    m_sessionLockWatcher = watcher;
    if (!watcher)
        return;
    watcher->setParent(this);
    connect(watcher, &SessionLockWatcher::lockChanged, this, [](bool locked) {
        if (Breakpad* breakpad = Breakpad::instance())
            breakpad->sessionLockChanged(locked);
    });
}

void Application::reportEscapedException()
{
    if (Breakpad* breakpad = Breakpad::instance())
        breakpad->exception();
    // Ends the program even without a Breakpad instance, as [[noreturn]] demands.
    std::abort();
}

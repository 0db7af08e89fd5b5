/*
 * Stops Breakpad's watching for as long as the system sleeps and hands it an escaped exception
 * before the process aborts; without a Breakpad instance these steps are skipped.
 */
#include "widgets/application.h"

#include "breakpad.h"

#include <cstdlib>

void Application::connectCrashReporter()
{
    connect(this, &Application::goingToSleep, this, [] {
        if (Breakpad* breakpad = Breakpad::instance())
            breakpad->stopWatching();
    });
    connect(this, &Application::wakeUp, this, [] {
        if (Breakpad* breakpad = Breakpad::instance())
            breakpad->startWatching();
    });
}

void Application::reportEscapedException()
{
    if (Breakpad* breakpad = Breakpad::instance())
        breakpad->exception();
    std::abort();
}

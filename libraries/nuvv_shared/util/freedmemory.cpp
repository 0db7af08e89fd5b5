#include "util/freedmemory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Util {

namespace {

// Long enough for the deferred deletions of a closed chat to have run.
constexpr int settleMs = 500;

// The single-shot timer of the pending return, the application's child.
QPointer<QTimer> returnTimer;
// Holds in force, and whether a return was asked for meanwhile.
int holds = 0;
bool askedWhileHeld = false;

} // namespace

// The allocator gives back only the top of its heap by itself: pages freed below what
// stays in use would count as the program's memory for good.
void returnFreedMemorySoon()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    if (holds > 0) {
        askedWhileHeld = true;
        return;
    }
    if (!returnTimer) {
        returnTimer = new QTimer(application);
        returnTimer->setSingleShot(true);
        returnTimer->setInterval(settleMs);
        QObject::connect(returnTimer, &QTimer::timeout, [] {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        });
    }
    if (!returnTimer->isActive())
        returnTimer->start();
}

void putOffReturningFreedMemory()
{
    if (returnTimer && returnTimer->isActive())
        returnTimer->start();
}

void holdReturningFreedMemory()
{
    if (holds++ == 0 && returnTimer && returnTimer->isActive()) {
        returnTimer->stop();
        askedWhileHeld = true;
    }
}

void releaseReturningFreedMemory()
{
    Q_ASSERT(holds > 0);
    if (--holds == 0 && askedWhileHeld) {
        askedWhileHeld = false;
        returnFreedMemorySoon();
    }
}

} // namespace Util

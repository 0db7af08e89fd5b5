#include "util/freedmemory.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Util {

namespace {

// Long enough for the deferred deletions of a closed chat to have run.
constexpr int settleMs = 500;

} // namespace

// The allocator gives back only the top of its heap by itself: pages freed below what
// stays in use would count as the program's memory for good.
void returnFreedMemorySoon()
{
    static bool pending = false;
    QCoreApplication* application = QCoreApplication::instance();
    if (pending || !application)
        return;
    pending = true;
    QTimer::singleShot(settleMs, application, [] {
        pending = false;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

} // namespace Util

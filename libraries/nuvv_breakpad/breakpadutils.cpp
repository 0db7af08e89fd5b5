#include "breakpadutils.h"

#include <QDebug>

#include <cstdlib>

namespace BreakpadUtils {

void crash()
{
    // Volatile on both levels: the compiler may neither assume the pointer null nor drop
    // the read.
    volatile int* volatile nowhere = nullptr;
    qWarning() << "Crashing on purpose:" << *nowhere;
    std::abort();
}

} // namespace BreakpadUtils

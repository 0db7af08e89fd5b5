/*
 * Divides a duration by the time scale, with a floor of 1 ms.
 */
#include "util/timing.h"

#include "util/devconfig.h"

#include <algorithm>

namespace Timing {

int scaled(int ms)
{
    return std::max(1, ms / DevConfig::timeScale());
}

} // namespace Timing

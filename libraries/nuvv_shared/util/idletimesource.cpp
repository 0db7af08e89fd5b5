/*
 * Forwards the free function to the platform's idle time source.
 */
#include "util/idletimesource.h"

namespace Util {

unsigned int idleSeconds()
{
    return IdleTimeSource::system().idleSeconds();
}

} // namespace Util

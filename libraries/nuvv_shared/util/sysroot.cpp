/*
 * Prepends the configured root to absolute system paths, except those that begin with /proc/self.
 */
#include "util/sysroot.h"

#include "util/devconfig.h"

namespace SysRoot {

QString path(const QString& absolutePath)
{
    if (absolutePath.startsWith(QLatin1String("/proc/self")))
        return absolutePath;
    return DevConfig::sysRoot() + absolutePath;
}

} // namespace SysRoot

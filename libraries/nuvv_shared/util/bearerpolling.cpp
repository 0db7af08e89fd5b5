/*
 * Sets the variable that excludes Qt's generic bearer, unless it already exists.
 */
#include "util/bearerpolling.h"

#include <QtGlobal>

namespace Util {

void stopBearerPolling()
{
    if (!qEnvironmentVariableIsSet("QT_EXCLUDE_GENERIC_BEARER"))
        qputenv("QT_EXCLUDE_GENERIC_BEARER", "1");
}

} // namespace Util

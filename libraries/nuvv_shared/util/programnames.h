#pragma once

#include <QLatin1String>

// Names that form the program's folders and settings places. They are fixed here rather
// than read from the application object, which may not exist yet when they are needed.
namespace Util {

constexpr QLatin1String organizationName("ZubbApp");
constexpr QLatin1String applicationName("ZubbAppBeta");
constexpr QLatin1String stableApplicationName("ZubbApp");
constexpr QLatin1String monitorProgramName("ZubbAppBetaMonitor");

} // namespace Util

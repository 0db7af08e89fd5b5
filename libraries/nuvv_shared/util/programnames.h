#pragma once

#include <QLatin1String>

// Names that form the program's folders and settings places. They are fixed here rather
// than read from the application object, which may not exist yet when they are needed.
namespace Util {

constexpr QLatin1String organizationName("ZubbApp");
constexpr QLatin1String applicationName("ZubbAppBeta");
constexpr QLatin1String stableApplicationName("ZubbApp");
constexpr QLatin1String monitorProgramName("ZubbAppBetaMonitor");
// The program's version text, also its application version.
constexpr QLatin1String programVersion("15.0.0.2018-09-19-17-10-dev-beta-qt511-DEV-BETA");

} // namespace Util

#pragma once

#include <QLatin1String>

#include <cstddef>

// Names that form the program's folders and settings places. They are fixed here rather
// than read from the application object, which may not exist yet when they are needed.
namespace Util {

// A Latin-1 literal whose length is known at compile time: QLatin1String's constructor
// from a pointer counts with strlen, which not every compiler folds into a constant.
constexpr QLatin1String operator""_L1(const char* text, std::size_t size)
{
    return QLatin1String(text, int(size));
}

constexpr QLatin1String organizationName = "ZubbApp"_L1;
constexpr QLatin1String applicationName = "ZubbAppBeta"_L1;
constexpr QLatin1String stableApplicationName = "ZubbApp"_L1;
constexpr QLatin1String monitorProgramName = "ZubbAppBetaMonitor"_L1;
// The program's version text, also its application version.
constexpr QLatin1String programVersion = "15.0.0.2018-09-19-17-10-dev-beta-qt511-DEV-BETA"_L1;

} // namespace Util

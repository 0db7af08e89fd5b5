#pragma once

#include <QString>

namespace Util {

// The kernel version "major.minor", such as 6.1; computed on first use.
QString osVersion();

// The distribution's name for the user agent and the analytics events, such as
// "Debian GNU/Linux 12 (bookworm)"; computed on first use.
QString osName();

// osName of a product name: ";" separates the fields of the user agent and becomes
// ","; an empty name becomes "Linux".
QString osNameFromProductName(const QString& productName);

// "Windows %0" with the marketing name of a Windows version "major.minor" (6.1 gives
// Windows 7); "Windows (Unknown)" for any version the table does not know.
QString windowsName(const QString& version);

} // namespace Util

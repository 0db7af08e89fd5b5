#pragma once

#include <QString>

// Readers of /sys, /proc and /etc go through path() so that tests can point them at a
// fixture tree (ZUBB_SYSROOT). /proc/self is always the real one.
namespace SysRoot {

QString path(const QString& absolutePath);

} // namespace SysRoot

#pragma once

#include <QFile>

#include <sys/types.h>

namespace BreakpadUtils {

// Ends the process with an access violation that the crash handler reports as a crash
// of type 0. Never returns.
[[noreturn]] void crash();

// The stat mode of a regular file with these permissions, as archives store it.
mode_t unixMode(QFile::Permissions permissions);

} // namespace BreakpadUtils

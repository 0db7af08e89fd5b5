#pragma once

namespace BreakpadUtils {

// Ends the process with an access violation that the crash handler reports as a crash
// of type 0. Never returns.
[[noreturn]] void crash();

} // namespace BreakpadUtils

#pragma once

// Long timers (a second or more) go through scaled() so that tests and development
// runs can speed them up with ZUBB_TIME_SCALE.
namespace Timing {

int scaled(int ms);

} // namespace Timing

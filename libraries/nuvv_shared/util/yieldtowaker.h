#pragma once

namespace Util {

// Makes the calling thread, and the threads it starts afterwards, wait when woken until the
// thread that woke it sleeps again, rather than take that thread's core: for the two ends of
// the client's link to its monitor, each mostly woken by the other, so that on a machine of two
// cores a ping and its answer cost no switch beyond the two sleeps. False when the system
// refuses it; the thread then keeps its scheduling. The scheduling it had before is kept for
// the programs it starts (OrdinaryScheduling).
bool yieldToWaker();

} // namespace Util

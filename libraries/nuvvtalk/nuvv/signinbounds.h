#pragma once

// The bounds of sign-ins that every door of the simulated service keeps alike: the
// engine's logins and the development service's HTTP sign-in. Each door checks its own
// passwords within them.

namespace nuvv::sim::signin {

// Threads that check passwords at once: a check takes the hash rounds' time.
inline constexpr int checkingThreads = 2;
// Checks waiting or underway together; past them a sign-in is refused at once.
inline constexpr int maxChecks = 32;
// Checks of one account waiting or underway; past them that account's sign-ins are
// refused, so that guessing at one account keeps nobody else out.
inline constexpr int maxChecksPerAccount = 4;
// The longest name, in characters, that a sign-in names its account by: an account's
// name, its address or a telephone number as people write it. A longer one is refused
// at once as a request out of bounds, without a check.
inline constexpr int maxNameLength = 256;
// The longest resource, in characters, that an engine login's address may carry after its
// account's name; refused alike past it.
inline constexpr int maxResourceLength = 256;

} // namespace nuvv::sim::signin

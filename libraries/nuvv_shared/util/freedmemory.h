#pragma once

namespace Util {

// After a large release (a long chat closed, its far rows let go): hands the whole pages
// the allocator keeps free back to the system on a later turn of the event loop, once what
// waited for deletion is gone. Calls made meanwhile share that one turn. GUI thread.
void returnFreedMemorySoon();

// Puts a pending return off by its whole wait again: giving pages back takes a system call
// for each free stretch and a flush of every core's address cache after it, tens of
// milliseconds on a long history and seconds on a busy machine, so it waits while the user
// scrolls. GUI thread.
void putOffReturningFreedMemory();

} // namespace Util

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

// Holds a return back for as long as the user waits on the GUI thread's next step (an older
// page of a chat on its way): it would land in that wait and stretch it. Holds nest; a return
// asked for while held, or pending when the first hold came, starts its wait once the last
// hold is released. GUI thread.
void holdReturningFreedMemory();
void releaseReturningFreedMemory();

} // namespace Util

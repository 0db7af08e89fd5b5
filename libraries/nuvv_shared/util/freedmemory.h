#pragma once

namespace Util {

// After a large release (a long chat closed, its far rows let go): hands the whole pages
// the allocator keeps free back to the system on a later turn of the event loop, once what
// waited for deletion is gone. Calls made meanwhile share that one turn. GUI thread.
void returnFreedMemorySoon();

} // namespace Util

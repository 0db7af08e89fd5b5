#pragma once

namespace Util {

// A clean start: removes the caches, logs, crash dumps and downloaded updates, the
// stored graphics choices and the autostart entry. GUI thread.
void cleanUp();

} // namespace Util

#pragma once

namespace Util {

// The processors this process may run on: those of its affinity mask (as `taskset` or a
// container set it), not all the machine has, which is what QThread::idealThreadCount()
// counts. At least 1.
int usableProcessorCount();

} // namespace Util

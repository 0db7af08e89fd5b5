#pragma once

#include <QtGlobal>

namespace NuvvTest {

// The peak resident memory of a process of the same user, as the kernel counts it.
namespace PeakMemory {

// Starts counting the peak anew from the present size; false when the kernel refuses.
bool reset(qint64 processId);
// The peak since the last reset, in KiB; -1 when it cannot be read.
qint64 kib(qint64 processId);

} // namespace PeakMemory

} // namespace NuvvTest

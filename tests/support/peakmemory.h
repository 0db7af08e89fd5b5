#pragma once

#include <QtGlobal>

namespace NuvvTest {

// The peak resident memory of a process of the same user, read from /proc. An object measures
// the rise of a process's peak over a piece of work: the peak is reset to the present size when
// it is made.
class PeakMemory
{
public:
    // 0: this process.
    explicit PeakMemory(qint64 processId = 0);

    // Bytes by which the peak rose above the resident size at the start (0 for none); -1 when /proc
    // cannot tell or the peak could not be reset.
    qint64 rise() const;

    // Starts counting the peak anew from the present size; false when the kernel refuses.
    static bool reset(qint64 processId);
    // The peak since the last reset, in KiB; -1 when it cannot be read.
    static qint64 kib(qint64 processId);
    // The present resident size, in KiB; -1 when it cannot be read.
    static qint64 residentKib(qint64 processId);

private:
    qint64 m_processId = 0;
    qint64 m_start = -1;
};

} // namespace NuvvTest

#pragma once

#include <QtGlobal>

namespace NuvvTest {

// The rise of this process's peak resident memory over a piece of work, read from /proc:
// the peak is reset to the present size when the measure starts.
class PeakMemory
{
public:
    PeakMemory();

    // Bytes by which the peak rose above the resident size at the start (0 for none); -1 when /proc
    // cannot tell or the peak could not be reset.
    qint64 rise() const;

private:
    qint64 m_start = -1;
};

} // namespace NuvvTest

#include "peakmemory.h"

#include <QFile>

#include <algorithm>

namespace NuvvTest {

namespace {

// A "<name>: <n> kB" line of /proc/self/status, in bytes; -1 when missing.
qint64 statusBytes(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

PeakMemory::PeakMemory()
{
    // "5" resets the peak resident size to the present one.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    const bool wasReset = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1 && reset.flush();
    reset.close();
    if (wasReset)
        m_start = statusBytes("VmRSS");
}

qint64 PeakMemory::rise() const
{
    const qint64 peak = statusBytes("VmHWM");
    if (m_start < 0 || peak < 0)
        return -1;
    // The peak is kept as pages are counted, so it can lag the size read at the start.
    return std::max<qint64>(peak - m_start, 0);
}

} // namespace NuvvTest

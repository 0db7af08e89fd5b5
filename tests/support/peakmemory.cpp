#include "peakmemory.h"

#include <QFile>

#include <algorithm>

namespace NuvvTest {

namespace {

QString procFile(qint64 processId, const char* name)
{
    const QString process = processId > 0 ? QString::number(processId) : QStringLiteral("self");
    return QStringLiteral("/proc/%1/%2").arg(process, QLatin1String(name));
}

// A "<name>: <n> kB" line of the process's status, in KiB; -1 when missing.
qint64 statusKib(qint64 processId, const QByteArray& name)
{
    QFile status(procFile(processId, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

PeakMemory::PeakMemory(qint64 processId)
    : m_processId(processId)
{
    if (reset(processId)) {
        const qint64 resident = statusKib(processId, "VmRSS");
        if (resident >= 0)
            m_start = resident * 1024;
    }
}

qint64 PeakMemory::rise() const
{
    const qint64 peak = kib(m_processId);
    if (m_start < 0 || peak < 0)
        return -1;
    // The peak is kept as pages are counted, so it can lag the size read at the start.
    return std::max<qint64>(peak * 1024 - m_start, 0);
}

bool PeakMemory::reset(qint64 processId)
{
    // "5" resets the peak resident size to the present one.
    QFile clearRefs(procFile(processId, "clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1 && clearRefs.flush();
}

qint64 PeakMemory::residentKib(qint64 processId)
{
    return statusKib(processId, "VmRSS");
}

qint64 PeakMemory::kib(qint64 processId)
{
    return statusKib(processId, "VmHWM");
}

} // namespace NuvvTest

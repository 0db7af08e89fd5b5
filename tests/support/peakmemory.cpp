#include "peakmemory.h"

#include <QFile>
#include <QList>

namespace NuvvTest::PeakMemory {

bool reset(qint64 processId)
{
    QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(processId));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

qint64 kib(qint64 processId)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(processId));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(int(qstrlen("VmHWM:"))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace NuvvTest::PeakMemory

#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

namespace NuvvTest {

// The processor time a process of the same user has used, user and system, in clock ticks
// (sysconf(_SC_CLK_TCK) a second); -1 when /proc cannot tell.
inline qint64 processorTicks(qint64 processId)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // After the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

// The same in milliseconds.
inline double processorMs(qint64 processId)
{
    return double(processorTicks(processId)) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

} // namespace NuvvTest

#pragma once

#include <QEventLoop>
#include <QFile>
#include <QTimer>

// How often a thread is woken, read from what the kernel counts for it.
namespace NuvvTest {

// The times the calling thread went to sleep of its own accord so far.
inline qint64 voluntarySwitches()
{
    QFile status(QStringLiteral("/proc/thread-self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

// The times the calling thread's event loop was woken while it ran for `ms` with nothing of
// its own to do; its end counts as one.
inline qint64 eventLoopWakeUps(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    const qint64 before = voluntarySwitches();
    loop.exec();
    return voluntarySwitches() - before;
}

} // namespace NuvvTest

/*
 * Reads /proc anew on each call, so an answer holds just for the moment it was read. procFile
 * gives no bytes both for a process that is gone and for a file that cannot be opened, and its
 * callers turn that into an empty result. runs builds on statField, and findWith on commandLine.
 */
#include "runningprocess.h"

#include <QDir>
#include <QFile>

namespace NuvvTest::RunningProcess {

namespace {

QByteArray procFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entries of a file of NUL-terminated entries.
QList<QByteArray> entries(QByteArray bytes)
{
    // Splitting an empty array gives one empty entry, which would look like a process with one
    // empty argument.
    if (bytes.isEmpty())
        return {};
    // Just the final terminator goes, so an empty last argument is kept: "a", NUL, NUL gives "a"
    // and "".
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes.split('\0');
}

} // namespace

QStringList commandLine(qint64 pid)
{
    QStringList arguments;
    for (const QByteArray& argument : entries(procFile(pid, "cmdline")))
        arguments << QString::fromLocal8Bit(argument);
    return arguments;
}

QProcessEnvironment environment(qint64 pid)
{
    QProcessEnvironment environment;
    for (const QByteArray& entry : entries(procFile(pid, "environ"))) {
        const int equals = entry.indexOf('=');
        if (equals > 0)
            environment.insert(QString::fromLocal8Bit(entry.left(equals)),
                               QString::fromLocal8Bit(entry.mid(equals + 1)));
    }
    return environment;
}

QByteArray statField(qint64 pid, int index)
{
    const QByteArray stat = procFile(pid, "stat");
    if (stat.isEmpty())
        return QByteArray();
    // The name in parentheses may hold spaces; the fields after it do not.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // The list starts at field 3, the state: index 3 reads entry 0 and index 14 entry 11. An index
    // below 3 or past the end gives an empty array.
    return fields.value(index - 3);
}

bool runs(qint64 pid)
{
    const QByteArray state = statField(pid, 3);
    return !state.isEmpty() && state != "Z" && state != "X";
}

QList<qint64> ownChildren()
{
    QList<qint64> children;
    // The kernel lists children by the thread that created them, so the files of all threads are
    // read.
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile file(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : file.readAll().split(' ')) {
            if (!pid.trimmed().isEmpty())
                children << pid.trimmed().toLongLong();
        }
    }
    return children;
}

qint64 findWith(const QStringList& arguments)
{
    // NUL cannot occur inside an argument, so "-a", "b" is not found in a single argument "-a b".
    const QString wanted = arguments.join(QLatin1Char('\0'));
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && commandLine(pid).join(QLatin1Char('\0')).contains(wanted))
            return pid;
    }
    return 0;
}

} // namespace NuvvTest::RunningProcess

#include "util/linux/procselfprocess.h"

#include <QFile>

QStringList ProcSelfProcess::arguments() const
{
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray content = file.readAll();
    if (content.isEmpty())
        return {};
    // Every argument ends with a NUL; empty arguments are real arguments.
    if (content.endsWith('\0'))
        content.chop(1);

    QStringList arguments;
    for (const QByteArray& argument : content.split('\0'))
        arguments << QString::fromLocal8Bit(argument);
    return arguments;
}

QString ProcSelfProcess::executablePath() const
{
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // The link still names a program file that was replaced (by an update) while running.
    const QLatin1String deletedMark(" (deleted)");
    if (target.endsWith(deletedMark))
        target.chop(deletedMark.size());
    return target;
}

const RunningProcess& RunningProcess::system()
{
    static const ProcSelfProcess process;
    return process;
}

/*
 * Finds out how this process was started and where its program file lies. executableFilePath()
 * feeds the system's reported path and the first cached argument into locateExecutable(), which
 * falls back on the argument only when the reported path is empty.
 */
#include "util/commandline.h"

#include "util/runningprocess.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace Util {

QStringList commandLineArguments()
{
    // Locked because folder look-ups on any thread may come here first.
    static QMutex mutex;
    static QStringList arguments;
    QMutexLocker lock(&mutex);
    // An empty list doubles as "not read yet", which is why a failed read is tried again.
    if (arguments.isEmpty()) {
        arguments = RunningProcess::system().arguments();
        if (arguments.isEmpty())
            qCritical("Reading the process command line failed");
    }
    return arguments;
}

QString executableFilePath()
{
    const QStringList arguments = commandLineArguments();
    return locateExecutable(RunningProcess::system().executablePath(),
                            arguments.isEmpty() ? QString() : arguments.first());
}

QString locateExecutable(const QString& reportedPath, const QString& firstArgument)
{
    if (!reportedPath.isEmpty())
        return QDir::cleanPath(reportedPath);
    if (firstArgument.isEmpty())
        return {};

    // With /opt as the current folder, "bin/../app" becomes /opt/bin/../app and is cleaned to
    // /opt/app.
    QString path;
    if (firstArgument.startsWith(QLatin1Char('/')))
        path = firstArgument;
    else if (firstArgument.contains(QLatin1Char('/')))
        path = QDir::current().absoluteFilePath(firstArgument);
    else
        path = QStandardPaths::findExecutable(firstArgument);
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

} // namespace Util

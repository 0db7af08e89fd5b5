/*
 * Finds the tools a suite needs, names the built binaries and runs programs to their end, blocking
 * the caller. The binary paths are joined from the compile-time SPLASHLET_BUILD_DIR without a
 * check that the files exist.
 */
#include "crosstools.h"

#include <QProcess>
#include <QStandardPaths>

namespace SplashletTest {

QString missingPackage(const QList<Tool>& tools)
{
    for (const Tool& tool : tools) {
        if (QStandardPaths::findExecutable(tool.program).isEmpty())
            return tool.package;
    }
    return {};
}

QString pluginPath(const QString& triplet)
{
    return QStringLiteral(SPLASHLET_BUILD_DIR "/%1/Splashlet.dll").arg(triplet);
}

QString hostPath()
{
    return QStringLiteral(SPLASHLET_BUILD_DIR "/bannerhost.exe");
}

QByteArray run(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start also fails the wait, as does one still running after 60 seconds.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 %2: %3 %4")
                     .arg(program, arguments.join(QLatin1Char(' ')), process.errorString(),
                          QString::fromLocal8Bit(process.readAllStandardError()));
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace SplashletTest

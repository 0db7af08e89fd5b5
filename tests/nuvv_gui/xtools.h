#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The X tools the process suites drive the client with (xdotool, ImageMagick's import).
namespace XTools {

// Runs an X tool to its end; true when it succeeded, with what it printed in `output`.
inline bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    return true;
}

inline bool xdotool(const QStringList& arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

// The first visible window whose whole title is `title`, waited for; empty when none came.
inline QString findWindow(const QString& title)
{
    QString windows;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
         QStringLiteral("^%1$").arg(title)},
        &windows);
    return windows.section(QLatin1Char('\n'), 0, 0);
}


} // namespace XTools

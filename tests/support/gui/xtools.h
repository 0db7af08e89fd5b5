#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QThread>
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

// `base` for a program that shows its windows on the suite's X server: the platform is set,
// as the suite's own environment may name the offscreen one.
inline QProcessEnvironment onScreen(QProcessEnvironment base)
{
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return base;
}

inline bool xdotool(const QStringList& arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

// The first visible window whose whole title is `title`, waited for; empty when none came.
// xdotool ends with an X error when a window goes while it walks the tree (a starting program
// makes and drops some): it then searches again.
inline QString findWindow(const QString& title)
{
    QElapsedTimer waited;
    waited.start();
    QString windows;
    while (!run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)},
                &windows)
           && waited.elapsed() < 30000) {
        QThread::msleep(20);
    }
    return windows.section(QLatin1Char('\n'), 0, 0);
}

// Walking a running client's windows: where they are, clicks into them, pictures of them.

// The window's place and size on the screen; empty when it is gone.
inline QRect geometry(const QString& window)
{
    QString shape;
    if (!run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, &shape))
        return QRect();
    QHash<QString, int> values;
    for (const QString& line : shape.split(QLatin1Char('\n')))
        values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

// The visible windows whose whole title is `title`, as they are now (no waiting).
inline QStringList visibleWindows(const QString& title)
{
    QString windows;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)},
        &windows);
    return windows.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A left click at `point` of the window; a negative coordinate counts from its right or bottom edge.
inline bool clickAt(const QString& window, QPoint point)
{
    const QRect shape = geometry(window);
    if (shape.isEmpty())
        return false;
    const int x = point.x() < 0 ? shape.width() + point.x() : point.x();
    const int y = point.y() < 0 ? shape.height() + point.y() : point.y();
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x), QString::number(y),
                    QStringLiteral("click"), QStringLiteral("1")});
}

// Keys pressed in turn on the focused window ("Tab", "ctrl+l", ...).
inline bool keys(const QStringList& names)
{
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + names);
}

inline bool type(const QString& text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// Saves the window as it is on the X server to `path` (a PNG).
inline bool capture(const QString& window, const QString& path)
{
    return run(QStringLiteral("import"), {QStringLiteral("-window"), window, path});
}

} // namespace XTools

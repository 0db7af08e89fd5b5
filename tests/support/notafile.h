#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace NuvvTest {

// Puts at `path` something that stands where a file belongs and is no file that reads: a
// "folder link" (to `folder`), a "zero link" (to an endless device) or a "fifo" (a pipe
// nobody writes). False when it cannot be made, or `kind` is none of them.
inline bool placeNoFile(const QString& kind, const QString& path, const QString& folder)
{
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("zero link"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    if (kind == QLatin1String("folder link"))
        return QFile::link(folder, path);
    return false;
}

} // namespace NuvvTest

#pragma once

#include <QString>
#include <QStringList>

// Reads the small text files of /sys, /proc and /etc below SysRoot::path(). A read stops
// at maxFileSize; a file cut there loses its incomplete last line. Files that cannot be
// read or that hold anything but UTF-8 text read as a null string.
namespace LinuxSystemFiles {

constexpr qint64 maxFileSize = 1024 * 1024;

QString readText(const QString& absolutePath);
// The text without leading and trailing white space.
QString readValue(const QString& absolutePath);
QStringList readLines(const QString& absolutePath);
// Names of the folders (or links to folders) in a folder, sorted.
QStringList folders(const QString& absolutePath);

} // namespace LinuxSystemFiles

#pragma once

#include <QString>
#include <QStringList>

namespace Util {

// The process's arguments as the operating system holds them, the program first. Read
// once and kept; an unreadable command line gives an empty list and is read again on
// the next call.
QStringList commandLineArguments();

// The running program's file: what the system reports, or else the first argument
// located as a shell would. Empty when neither is known.
QString executableFilePath();

// Where the program file is, given the path the system reported (may be empty) and the
// first argument: an absolute argument as it is, one with a slash against the current
// folder, a bare name on the search path. The result is cleaned; empty when not found.
QString locateExecutable(const QString& reportedPath, const QString& firstArgument);

} // namespace Util

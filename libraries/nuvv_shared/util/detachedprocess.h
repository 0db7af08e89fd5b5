#pragma once

#include <QString>
#include <QStringList>

namespace Util {

// Starts `program` (looked up on PATH when it names no folder) with `arguments` in a session
// of its own, without waiting for it; the child is reaped once it ends. False when the
// program cannot run. Unlike QProcess::startDetached it never forks this process: a fork
// holds the process's memory map while it copies it and write-protects every page, so that
// each thread's first write to a page afterwards costs a fault.
bool startDetached(const QString& program, const QStringList& arguments);

} // namespace Util

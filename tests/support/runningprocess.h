#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

// Another process of the same user as /proc shows it, by id.
namespace NuvvTest::RunningProcess {

// The command line, program first; empty for a process that ended, also while it waits to
// be reaped.
QStringList commandLine(qint64 pid);

// The environment the process was started with; empty when it is gone.
QProcessEnvironment environment(qint64 pid);

// Field `index` (1-based, as in proc(5)) of the process's stat line; empty when it is gone.
QByteArray statField(qint64 pid, int index);

// Whether the process is there and neither a zombie nor dead.
bool runs(qint64 pid);

// The processes this one started and has not reaped yet, zombies among them.
QList<qint64> ownChildren();

// A process whose command line holds `arguments` in a row; 0 when none does.
qint64 findWith(const QStringList& arguments);

} // namespace NuvvTest::RunningProcess

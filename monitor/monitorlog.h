#pragma once

#include <QString>
#include <QtGlobal>

// The monitor's own log: the bare text of every message, one a line, in plain UTF-8, in
// the client's logs folder. Each message also goes on to the handler installed before.
namespace MonitorLog {

constexpr qint64 verboseSizeLimit = 3145728;
constexpr qint64 sizeLimit = 524288;

// The size at which the file starts afresh: larger when the "monitor" category logs info.
// Decided on the first call, after the logging set-up.
qint64 fileSizeLimit();

// "<logs folder>/zubbappbeta_monitor_log.log" under the client's name.
QString filePath(const QString& logsFolder);

// Opens the file (truncated at or above the limit, else appended to), creating its folder,
// and installs the message handler. False, with nothing installed, when it cannot be opened.
bool open(const QString& logsFolder);

// Flushes and closes the file and restores Qt's own handler.
void close();

} // namespace MonitorLog

#pragma once

#include <QString>

// The port the service listened on, kept in its data folder (file "port") so that a later
// start listens on the same one and running clients find the service again.
namespace DevPort {

// The file that keeps the port of the data folder `folder`.
QString fileOf(const QString& folder);
// The kept port in `port`: 0 when none is kept yet. False, with the reason in `error`,
// when the file does not read as a port.
bool read(const QString& folder, quint16* port, QString* error);
// Keeps `port` for the next start; false with the reason in `error`.
bool write(const QString& folder, quint16 port, QString* error);

} // namespace DevPort

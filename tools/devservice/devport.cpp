/*
 * Remembers one port number as a line of decimal text in the data folder; read() and write() agree
 * on the place through fileOf().
 */
#include "devport.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace DevPort {

QString fileOf(const QString& folder)
{
    return QDir(folder).absoluteFilePath(QStringLiteral("port"));
}

bool read(const QString& folder, quint16* port, QString* error)
{
    *port = 0;
    // A missing file is the normal first start: success, with the port left at 0.
    QFile file(fileOf(folder));
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    bool ok = false;
    // Sixteen bytes hold any port and its newline: "8080\n" is trimmed and gives 8080, while 70000
    // parses but fails the range check.
    const uint number = file.read(16).trimmed().toUInt(&ok);
    if (!ok || number == 0 || number > 65535) {
        *error = QStringLiteral("%1 holds no port of 1 to 65535; remove it to listen on a new one")
                     .arg(file.fileName());
        return false;
    }
    *port = quint16(number);
    return true;
}

bool write(const QString& folder, quint16 port, QString* error)
{
    // QSaveFile replaces the old file at commit(), so a failed write leaves the earlier port in
    // place.
    QSaveFile file(fileOf(folder));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(port) + '\n') < 0 || !file.commit()) {
        *error = QStringLiteral("cannot keep the port in %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

} // namespace DevPort

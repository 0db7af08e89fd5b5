/*
 * Reads a JSON file and hands back its top-level object, so that callers can loop over the result
 * without an error path.
 */
#include "cataloguefile.h"

#include "util/logging.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace CatalogueFile {

QJsonObject read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcControllers) << "Catalogue" << path << "skipped:" << error.errorString();
        return QJsonObject();
    }
    // A valid file whose top level is an array also ends up as an empty object here.
    return document.object();
}

} // namespace CatalogueFile

#pragma once

#include <QJsonObject>

class QString;

namespace CatalogueFile {

// The top-level object of a JSON catalogue among the resources. A file that cannot be
// opened gives an empty object; one that cannot be parsed too, with a warning.
QJsonObject read(const QString& path);

} // namespace CatalogueFile

#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QVariant>
#include <QVariantHash>

// The stored form of a table of settings: a JSON array of {"key", "value"} objects.
namespace SettingsEntries {

// The two members of an entry; records that hold tables per contact use them too.
inline const QString keyKey = QStringLiteral("key");
inline const QString valueKey = QStringLiteral("value");

// Lists (and the sets and lists of numbers older versions kept) become arrays of their
// converted elements; anything else takes Qt's variant-to-JSON conversion.
QJsonValue valueToJson(const QVariant& value);
// Arrays become variant lists of their converted elements; numbers read as doubles.
QVariant valueFromJson(const QJsonValue& value);

QJsonArray toJson(const QVariantHash& settings);
// A later entry with the same key wins; entries that are no objects are skipped.
QVariantHash fromJson(const QJsonArray& entries);

} // namespace SettingsEntries

/*
 * Converts a table of settings to the JSON array the store keeps, and back. Each value goes
 * through valueToJson or valueFromJson, which call themselves for the elements of a list, so
 * nested lists keep their shape. C++ types don't survive the round trip: sets and number lists
 * return as variant lists, integers as doubles, and the reader has to convert them.
 */
#include "settings/settingsentries.h"

#include "talk/jsonvalue.h"

#include <QJsonObject>
#include <QSet>

namespace SettingsEntries {

namespace {


// Compares exact type ids, so a QStringList does not match and takes Qt's own conversion to an
// array.
bool isStoredSequence(const QVariant& value)
{
    const int type = value.userType();
    return type == QMetaType::QVariantList || type == qMetaTypeId<QSet<QString>>()
        || type == qMetaTypeId<QSet<int>>() || type == qMetaTypeId<QList<int>>();
}

} // namespace

QJsonValue valueToJson(const QVariant& value)
{
    if (!isStoredSequence(value))
        return QJsonValue::fromVariant(value);
    QJsonArray array;
    const QSequentialIterable elements = value.value<QSequentialIterable>();
    for (const QVariant& element : elements)
        array.append(valueToJson(element));
    return array;
}

// An int 5 written by valueToJson reads back as the double 5.0.
QVariant valueFromJson(const QJsonValue& value)
{
    // Qt would give whole numbers as 64-bit integers.
    if (value.isDouble())
        return value.toDouble();
    if (!value.isArray())
        return value.toVariant();
    QVariantList list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array)
        list.append(valueFromJson(element));
    return list;
}

QJsonArray toJson(const QVariantHash& settings)
{
    QJsonArray entries;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        entries.append(QJsonObject{{keyKey, it.key()}, {valueKey, valueToJson(it.value())}});
    return entries;
}

QVariantHash fromJson(const QJsonArray& entries)
{
    QVariantHash settings;
    for (const QJsonValue& entry : entries) {
        if (!entry.isObject())
            continue;
        const QJsonObject object = entry.toObject();
        settings.insert(talk::json::toString(object.value(keyKey)), valueFromJson(object.value(valueKey)));
    }
    return settings;
}

} // namespace SettingsEntries

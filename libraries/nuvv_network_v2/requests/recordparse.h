#pragma once

#include "backend/account.h"
#include "talk/jsonvalue.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class QByteArray;
class QJsonValue;

// Helpers shared by the parses of the account, picture and reference-data requests.
namespace RecordParse {

// One record per element of `array`, each filled by the record's fromJson and keyed by
// `keyOf(record)`; a later element with the same key replaces the earlier one. An element
// that is not an object gives a record built from an empty object.
template <class Record, class KeyOf>
QHash<QString, Record> recordsByKey(const QJsonArray& array, KeyOf keyOf)
{
    QHash<QString, Record> records;
    for (const QJsonValue& element : array) {
        Record record;
        record.fromJson(talk::json::toObject(element));
        records.insert(keyOf(record), record);
    }
    return records;
}

// Profiles keyed by the account's JID (the record's user name).
QHash<QString, Backend::Account> accountsByJid(const QJsonArray& array);

// {"usernames": [...]}, the body of the profile and picture requests.
QByteArray usernamesBody(const QStringList& usernames);

// Creates `folder` with its missing parents.
void makeFolder(const QString& folder);

// Decodes the Base64 text of `encoded` and stores the picture as "<name>.jpg" in
// `folder`; the file's path, or empty text when nothing was stored.
QString savePicture(const QString& name, const QString& folder, const QJsonValue& encoded);

} // namespace RecordParse

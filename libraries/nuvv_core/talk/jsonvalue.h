#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QMetaEnum>
#include <QString>

// Reading a record from JSON never fails: a missing key or a value of another JSON
// type gives the field's default.
namespace talk::json {

// Keys that many records share.
inline const QLatin1String idKey("id");
inline const QLatin1String jidKey("jid");
inline const QLatin1String localFileKey("localFile");
inline const QLatin1String nameKey("name");
inline const QLatin1String sizeKey("size");
inline const QLatin1String statusKey("status");
inline const QLatin1String timestampKey("timestamp");

// A whole JSON number within the signed 32-bit range; otherwise `fallback`.
int toInt(const QJsonValue& value, int fallback = 0);
// Wide counts and times: a JSON number truncated toward zero; otherwise `fallback`.
qint64 toInt64(const QJsonValue& value, qint64 fallback = 0);
double toDouble(const QJsonValue& value, double fallback = 0.0);
bool toBool(const QJsonValue& value, bool fallback = false);
QString toString(const QJsonValue& value, const QString& fallback = QString());
QJsonObject toObject(const QJsonValue& value);
// Times travel as milliseconds since the epoch: read as a UTC time (the epoch itself
// when the value is no number), written as a number (0 for an invalid time).
QDateTime toUtcDateTime(const QJsonValue& value);
QJsonValue fromDateTime(const QDateTime& time);
QJsonArray toArray(const QJsonValue& value);

// Enumerations travel as enumerator names (exact case); an unknown name reads as -1
// and a value without an enumerator is written as empty text.
int enumFromName(const QMetaEnum& metaEnum, const QJsonValue& value);
QString enumToName(const QMetaEnum& metaEnum, int value);

template <class E>
E toEnum(const QJsonValue& value)
{
    return static_cast<E>(enumFromName(QMetaEnum::fromType<E>(), value));
}

// As above, but a missing key or a value that is no text reads as `fallback`; a text
// naming no enumerator still reads as -1.
template <class E>
E toEnum(const QJsonValue& value, E fallback)
{
    return value.isString() ? toEnum<E>(value) : fallback;
}

template <class E>
QString fromEnum(E value)
{
    return enumToName(QMetaEnum::fromType<E>(), static_cast<int>(value));
}

} // namespace talk::json

#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QMetaEnum>
#include <QString>

#include "talk/jsonview.h"

// Reading a record from JSON never fails: a missing key or a value of another JSON
// type gives the field's default.
namespace talk::json {

// Keys that many records share.
inline const QLatin1String codeKey("code");
inline const QLatin1String durationKey("duration");
inline const QLatin1String heightKey("height");
inline const QLatin1String idKey("id");
inline const QLatin1String jidKey("jid");
inline const QLatin1String localFileKey("localFile");
inline const QLatin1String messageKey("message");
inline const QLatin1String nameKey("name");
inline const QLatin1String participantsKey("participants");
inline const QLatin1String sizeKey("size");
inline const QLatin1String statusKey("status");
inline const QLatin1String subscriptionTypeKey("subscriptionType");
inline const QLatin1String timestampKey("timestamp");
inline const QLatin1String typeKey("type");
inline const QLatin1String urlKey("url");
inline const QLatin1String valueKey("value");
inline const QLatin1String widthKey("width");

// Each reading comes twice: for QJsonValue and for the values of a JsonView, which
// read the same.

// A whole JSON number within the signed 32-bit range; otherwise `fallback`.
int toInt(const QJsonValue& value, int fallback = 0);
int toInt(const JsonViewValue& value, int fallback = 0);
// Wide counts and times: a JSON number truncated toward zero; otherwise `fallback`.
qint64 toInt64(const QJsonValue& value, qint64 fallback = 0);
qint64 toInt64(const JsonViewValue& value, qint64 fallback = 0);
// A number truncated toward zero and clamped to the 64-bit range.
qint64 truncatedToInt64(double number);
double toDouble(const QJsonValue& value, double fallback = 0.0);
double toDouble(const JsonViewValue& value, double fallback = 0.0);
bool toBool(const QJsonValue& value, bool fallback = false);
bool toBool(const JsonViewValue& value, bool fallback = false);
QString toString(const QJsonValue& value, const QString& fallback = QString());
QString toString(const JsonViewValue& value, const QString& fallback = QString());
QJsonObject toObject(const QJsonValue& value);
JsonViewObject toObject(const JsonViewValue& value);
// Times travel as milliseconds since the epoch: read as a UTC time (the epoch itself
// when the value is no number), written as a number (0 for an invalid time).
QDateTime toUtcDateTime(const QJsonValue& value);
QJsonValue fromDateTime(const QDateTime& time);
QJsonArray toArray(const QJsonValue& value);
JsonViewArray toArray(const JsonViewValue& value);

// Enumerations travel as enumerator names (exact case); an unknown name reads as -1
// and a value without an enumerator is written as empty text.
int enumFromName(const QMetaEnum& metaEnum, const QJsonValue& value);
int enumFromName(const QMetaEnum& metaEnum, const JsonViewValue& value);
QString enumToName(const QMetaEnum& metaEnum, int value);

template <class E, class Value>
E toEnum(const Value& value)
{
    return static_cast<E>(enumFromName(QMetaEnum::fromType<E>(), value));
}

// As above, but a missing key or a value that is no text reads as `fallback`; a text
// naming no enumerator still reads as -1.
template <class E, class Value>
E toEnum(const Value& value, E fallback)
{
    return value.isString() ? toEnum<E>(value) : fallback;
}

template <class E>
QString fromEnum(E value)
{
    return enumToName(QMetaEnum::fromType<E>(), static_cast<int>(value));
}

} // namespace talk::json

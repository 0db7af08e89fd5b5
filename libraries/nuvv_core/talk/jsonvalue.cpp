/*
 * Converts JSON values to the types records hold, checking each value's type first so that a
 * mismatch yields a default instead of an error. The QJsonValue and JsonViewValue overloads share
 * their number helpers, so both sources give the same result. Enumerators are looked up by name
 * through QMetaEnum, which needs NUL-terminated text.
 */
#include "talk/jsonvalue.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace talk::json {

namespace {

int intFromNumber(double number, int fallback)
{
    // The range is checked before the cast, which is undefined for a number that does not fit. 3.0
    // gives 3; 3.5 and 3000000000 give the fallback.
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(number);
}

} // namespace

int toInt(const QJsonValue& value, int fallback)
{
    return value.isDouble() ? intFromNumber(value.toDouble(), fallback) : fallback;
}

int toInt(const JsonViewValue& value, int fallback)
{
    return value.isDouble() ? intFromNumber(value.toDouble(), fallback) : fallback;
}

// The upper literal is rounded to 2^63 as a double, one past the largest qint64, so >= already
// stops the first number that would not fit.
qint64 truncatedToInt64(double value)
{
    const double number = std::trunc(value);
    // Outside the 64-bit range the conversion is undefined; the nearest end is the sane value.
    if (number >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (number <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(number);
}

qint64 toInt64(const QJsonValue& value, qint64 fallback)
{
    // Unlike in toInt(), a fraction does not cause the fallback: 2.9 gives 2 and -2.9 gives -2.
    return value.isDouble() ? truncatedToInt64(value.toDouble()) : fallback;
}

qint64 toInt64(const JsonViewValue& value, qint64 fallback)
{
    return value.isDouble() ? truncatedToInt64(value.toDouble()) : fallback;
}

double toDouble(const QJsonValue& value, double fallback)
{
    return value.isDouble() ? value.toDouble() : fallback;
}

double toDouble(const JsonViewValue& value, double fallback)
{
    return value.isDouble() ? value.toDouble() : fallback;
}

bool toBool(const QJsonValue& value, bool fallback)
{
    return value.isBool() ? value.toBool() : fallback;
}

bool toBool(const JsonViewValue& value, bool fallback)
{
    return value.isBool() ? value.toBool() : fallback;
}

QString toString(const QJsonValue& value, const QString& fallback)
{
    return value.isString() ? value.toString() : fallback;
}

QString toString(const JsonViewValue& value, const QString& fallback)
{
    return value.isString() ? value.toString() : fallback;
}

QJsonObject toObject(const QJsonValue& value)
{
    return value.toObject();
}

JsonViewObject toObject(const JsonViewValue& value)
{
    // The result points into the JsonView, so it must not be used after the view is cleared or
    // parses another text.
    return JsonViewObject(value);
}

QDateTime toUtcDateTime(const QJsonValue& value)
{
    return QDateTime::fromMSecsSinceEpoch(toInt64(value), Qt::UTC);
}

QJsonValue fromDateTime(const QDateTime& time)
{
    // An invalid time does not survive a round trip: its 0 reads back as the valid epoch.
    return time.isValid() ? time.toMSecsSinceEpoch() : qint64(0);
}

QJsonArray toArray(const QJsonValue& value)
{
    return value.toArray();
}

JsonViewArray toArray(const JsonViewValue& value)
{
    return JsonViewArray(value);
}

int enumFromName(const QMetaEnum& metaEnum, const QJsonValue& value)
{
    if (!value.isString())
        return -1;
    // Names are short ASCII: they are passed on from the stack, without a conversion.
    const QString text = value.toString();
    QVarLengthArray<char, 64> key(text.size() + 1);
    for (int i = 0; i < text.size(); ++i) {
        const ushort unicode = text.at(i).unicode();
        // An emptied key marks a text that needs the UTF-8 path below; an empty text still leaves
        // one place for the NUL, so the two cannot be confused.
        if (unicode == 0 || unicode > 0x7f) {
            key.clear();
            break;
        }
        key[i] = char(unicode);
    }
    bool ok = false;
    int result = -1;
    if (key.isEmpty()) {
        result = metaEnum.keyToValue(text.toUtf8().constData(), &ok);
    } else {
        key[text.size()] = '\0';
        result = metaEnum.keyToValue(key.constData(), &ok);
    }
    return ok ? result : -1;
}

int enumFromName(const QMetaEnum& metaEnum, const JsonViewValue& value)
{
    if (!value.isString())
        return -1;
    // A view's strings are ASCII without a NUL.
    const QLatin1String text = value.latin1();
    // The text lies inside the JSON document with no NUL behind it, so it is copied to add one.
    QVarLengthArray<char, 64> key(text.size() + 1);
    std::copy(text.data(), text.data() + text.size(), key.data());
    key[text.size()] = '\0';
    bool ok = false;
    const int result = metaEnum.keyToValue(key.constData(), &ok);
    return ok ? result : -1;
}

QString enumToName(const QMetaEnum& metaEnum, int value)
{
    const char* key = metaEnum.valueToKey(value);
    return key ? QString::fromLatin1(key) : QString();
}

} // namespace talk::json

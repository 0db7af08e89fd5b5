/*
 * Turns untrusted JSON values into checked C++ values for restoring the service's state. The
 * readers report a bad value through fail(), which throws a StateError without a place; each at()
 * around the call then adds its part of the path while the error travels outwards. Readers that
 * take an object and a key wrap themselves in at(), while those that take a bare value leave
 * naming the place to the caller.
 */
#include "sim/statejson.h"

#include "sim/jid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nuvv::sim::statejson {

namespace {

constexpr qint64 largestWhole = qint64(1) << 53;

QString shown(const QJsonValue& value)
{
    return value.isString() ? QStringLiteral("\"%1\"").arg(value.toString()) : QStringLiteral("this value");
}

} // namespace

QString StateError::text() const
{
    return place.isEmpty() ? problem : place + QStringLiteral(": ") + problem;
}

void fail(const QString& problem)
{
    throw StateError{QString(), problem};
}

void at(const QString& place, const std::function<void()>& step)
{
    try {
        step();
    } catch (const StateError& error) {
        // The path grows from the inside out: fail() leaves it empty, at("roster") makes it
        // "roster", and at("lists[0]") makes it "lists[0].roster". No dot is added before an empty
        // place or one that starts with an index, so "lists" around "[0]" gives "lists[0]".
        const bool joined = error.place.isEmpty() || error.place.startsWith(QLatin1Char('['));
        throw StateError{place + (joined ? QString() : QStringLiteral(".")) + error.place, error.problem};
    }
}

QString place(const QString& key, int index)
{
    return QStringLiteral("%1[%2]").arg(key).arg(index);
}

QJsonObject object(const QJsonValue& value)
{
    if (!value.isObject())
        fail(QStringLiteral("must be an object"));
    return value.toObject();
}

QJsonArray array(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // Only a missing key counts as an empty array; an explicit null is not undefined and fails
    // below.
    if (value.isUndefined())
        return QJsonArray();
    if (!value.isArray())
        at(key, [] { fail(QStringLiteral("must be an array")); });
    return value.toArray();
}

void forEachObject(const QJsonObject& object, const QString& key,
                   const std::function<void(const QJsonObject& entry)>& each)
{
    const QJsonArray entries = array(object, key);
    // The callback runs inside at() too, so errors it throws also get "key[i]" in front. The
    // function needs its namespace here because the parameter `object` hides it.
    for (int i = 0; i < entries.size(); ++i)
        at(place(key, i), [&] { each(statejson::object(entries.at(i))); });
}

QString text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        at(key, [] { fail(QStringLiteral("must be a text")); });
    return value.toString();
}

QString bareJid(const QJsonValue& value)
{
    const Jid jid(value.toString().toUtf8().constData());
    // Comparing the parsed form with the input refuses a valid JID that is not already written as
    // its bare form, such as one with a resource. Keys read this way therefore have a single
    // spelling.
    if (!value.isString() || !jid.isValid() || jid.bareText() != value.toString())
        fail(QStringLiteral("%1 is no bare JID").arg(shown(value)));
    return jid.bareText();
}

QString bareJid(const QJsonObject& object, const QString& key)
{
    QString jid;
    at(key, [&] { jid = bareJid(object.value(key)); });
    return jid;
}

QString anyJid(const QJsonObject& object, const QString& key, bool allowEmpty)
{
    const QString value = text(object, key);
    if (value.isEmpty() && allowEmpty)
        return value;
    // The text is returned as it was written, not in the parsed form.
    if (!Jid(value.toUtf8().constData()).isValid())
        at(key, [&] { fail(QStringLiteral("\"%1\" is no JID").arg(value)); });
    return value;
}

bool boolean(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        at(key, [] { fail(QStringLiteral("must be true or false")); });
    return value.toBool();
}

qint64 whole(const QJsonValue& value, qint64 least)
{
    const double number = value.toDouble();
    if (!value.isDouble() || std::floor(number) != number || number < double(least) || number > double(largestWhole))
        fail(QStringLiteral("must be a whole number from %1").arg(least));
    return qint64(number);
}

qint64 whole(const QJsonObject& object, const QString& key, qint64 least)
{
    qint64 number = 0;
    at(key, [&] { number = whole(object.value(key), least); });
    return number;
}

quint64 version(const QJsonValue& value)
{
    return quint64(whole(value, 1));
}

quint64 version(const QJsonObject& object, const QString& key)
{
    return quint64(whole(object, key, 1));
}

int counter(const QJsonObject& object, const QString& key)
{
    if (!object.contains(key))
        return 1;
    // Read as 64 bits first, so that 3000000000 is reported as too large instead of being narrowed
    // to a wrong int. A key that is present but null fails here rather than counting as 1.
    const qint64 read = whole(object, key, 1);
    if (read > std::numeric_limits<int>::max())
        at(key, [] { fail(QStringLiteral("is too large")); });
    return int(read);
}

void onlyKeys(const QJsonObject& object, const QStringList& keys, const QString& what)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
            at(it.key(), [&] { fail(what); });
    }
}

} // namespace nuvv::sim::statejson

/*
 * Reads a request's query, body and fields for the routes, and builds their JSON or empty answers.
 * The body readers share document() for parsing, and the field readers build on required() and a
 * type check, so bad input ends in a RestError with status 400. Optional readers use the fallback
 * only when the key is absent. Friends are fetched on first use and kept for the rest of the
 * request.
 */
#include "restrequest.h"

#include "resterror.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace {

QString quoted(const QString& key)
{
    return QLatin1Char('"') + key + QLatin1Char('"');
}

// A key whose value is null counts as present; the caller's type check then refuses it.
QJsonValue required(const QJsonObject& object, const QString& key)
{
    if (!object.contains(key))
        RestError::raise(400, QStringLiteral("missing field %1").arg(quoted(key)));
    return object.value(key);
}

[[noreturn]] void mistyped(const QString& key, const char* kind)
{
    RestError::raise(400, QStringLiteral("field %1 must be %2").arg(quoted(key), QLatin1String(kind)));
}

// JSON numbers arrive as doubles, so 5.0 passes as 5, while 5.5 is cut to 5, differs and fails.
bool isInteger(const QJsonValue& value)
{
    return value.isDouble() && value.toDouble() == double(qint64(value.toDouble()));
}

} // namespace

RestRequest::RestRequest(const NuvvTest::LoggedRequest& request, const QStringList& captures,
                         DevDatabase::Transaction& db)
    : http(request)
    , captures(captures)
    , db(db)
{
}

// An empty body is malformed JSON as well and gets the 400.
QJsonDocument RestRequest::document() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(http.body, &error);
    if (error.error != QJsonParseError::NoError)
        RestError::raise(400, QStringLiteral("malformed JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    return document;
}

const QStringList& RestRequest::friendNames()
{
    readFriends();
    return m_friendNames;
}

bool RestRequest::isFriend(const QString& username)
{
    readFriends();
    return m_friendSet.contains(username);
}

void RestRequest::readFriends()
{
    if (m_friendsRead)
        return;
    // A flag of its own, because an empty list is a valid answer that must not be asked for again.
    // The user name has to be set before the first call, since the names are not read anew if it
    // changes.
    m_friendsRead = true;
    if (friendsOf)
        m_friendNames = friendsOf(username);
    // The set serves the lookups of isFriend; the list keeps the order it was given in.
    m_friendSet = QSet<QString>(m_friendNames.cbegin(), m_friendNames.cend());
}

QString RestRequest::queryItem(const QString& name) const
{
    const int start = http.target.indexOf('?');
    if (start < 0)
        return QString();
    const QUrlQuery query(QString::fromUtf8(http.target.mid(start + 1)));
    // Percent escapes are decoded, so "a%20b" reads as "a b", but a "+" stays a plus. Of several
    // items with the same name, the first counts.
    return query.hasQueryItem(name) ? query.queryItemValue(name, QUrl::FullyDecoded) : QString();
}

QJsonObject RestRequest::bodyObject() const
{
    const QJsonDocument parsed = document();
    if (!parsed.isObject())
        RestError::raise(400, QStringLiteral("the body must be a JSON object"));
    return parsed.object();
}

QJsonArray RestRequest::bodyArray() const
{
    const QJsonDocument parsed = document();
    if (!parsed.isArray())
        RestError::raise(400, QStringLiteral("the body must be a JSON array"));
    return parsed.array();
}

void RestRequest::requireOwnAccount(int capture) const
{
    // A capture index out of range reads as an empty text. The comparison relies on accountId
    // having been filled by the sign-in.
    if (captures.value(capture) != accountId)
        RestError::raise(403, QStringLiteral("the account %1 is not the signed-in account").arg(captures.value(capture)));
}

QString RestRequest::text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = required(object, key);
    if (!value.isString())
        mistyped(key, "a text");
    return value.toString();
}

QString RestRequest::optionalText(const QJsonObject& object, const QString& key, const QString& fallback)
{
    // A key that is present with a null or a number is refused by text(), not replaced by the
    // fallback.
    return object.contains(key) ? text(object, key) : fallback;
}

QString RestRequest::boundedText(const QJsonObject& object, const QString& key, int maxLength)
{
    const QString value = optionalText(object, key);
    // The size counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    if (value.size() > maxLength)
        RestError::raise(400, QStringLiteral("field \"%1\" is longer than %2 characters").arg(key).arg(maxLength));
    return value;
}

qint64 RestRequest::integer(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = required(object, key);
    if (!isInteger(value))
        mistyped(key, "an integer");
    // A double holds integers exactly only up to 2^53; decimalText carries larger ones without
    // loss.
    return qint64(value.toDouble());
}

qint64 RestRequest::optionalInteger(const QJsonObject& object, const QString& key, qint64 fallback)
{
    return object.contains(key) ? integer(object, key) : fallback;
}

bool RestRequest::optionalBool(const QJsonObject& object, const QString& key, bool fallback)
{
    if (!object.contains(key))
        return fallback;
    const QJsonValue value = object.value(key);
    // Nothing is converted: 1 and "true" are refused like any other type.
    if (!value.isBool())
        mistyped(key, "true or false");
    return value.toBool();
}

QJsonArray RestRequest::array(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = required(object, key);
    if (!value.isArray())
        mistyped(key, "an array");
    return value.toArray();
}

QJsonArray RestRequest::optionalArray(const QJsonObject& object, const QString& key)
{
    return object.contains(key) ? array(object, key) : QJsonArray();
}

QStringList RestRequest::texts(const QJsonArray& array, const QString& what)
{
    QStringList list;
    for (const QJsonValue& value : array) {
        // The first entry of another type refuses the whole array.
        if (!value.isString())
            RestError::raise(400, QStringLiteral("every entry of %1 must be a text").arg(quoted(what)));
        list.append(value.toString());
    }
    return list;
}

qint64 RestRequest::decimalText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = required(object, key);
    bool ok = false;
    // A value that isn't a text reads as an empty one here and fails below. "42" gives 42 and
    // "010" gives 10, while "4.2", a bare 42 or a number beyond 64 bits gets the 400.
    const qint64 number = value.toString().toLongLong(&ok, 10);
    if (!value.isString() || !ok)
        mistyped(key, "a decimal number in a text");
    return number;
}

NuvvTest::TestAnswer jsonAnswer(const QJsonValue& value, int status)
{
    // Whatever is not an array is taken as an object, so a bare text or number would be sent as
    // {}.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return NuvvTest::TestAnswer::withStatus(status, document.toJson(QJsonDocument::Compact));
}

NuvvTest::TestAnswer emptyAnswer(int status)
{
    NuvvTest::TestAnswer answer = NuvvTest::TestAnswer::withStatus(status);
    // An answer without a body, such as a 204 or 304, names no content type.
    answer.contentType.clear();
    return answer;
}

/*
 * Measures JSON and text in bytes and uses the results to keep what is sent within the socket's
 * limits. batchLength() decides how many items go out together, and framedMessages() cuts a list
 * into messages that each fit a frame. Both build on jsonSize(), while the text checks share
 * textRefusal(). The functions keep no state of their own.
 */
#include "sim/framebudget.h"

#include "sim/logging.h"
#include "sim/protocol.h"
#include "sim/sockettransport.h"

#include <QJsonDocument>

#include <algorithm>

namespace nuvv::sim::framebudget {

qint64 maxBatchBytes()
{
    return SocketTransport::maxUnread() / 4;
}

int batchLength(const QList<QJsonObject>& items)
{
    const qint64 bound = maxBatchBytes();
    qint64 size = 0;
    int length = 0;
    for (const QJsonObject& item : items) {
        size += jsonSize(item);
        // The length test lets the first item through whatever its size, so a long one cannot
        // block the rest. With a bound of 100, items of 60, 30 and 40 give 2, and a first item of
        // 150 gives 1.
        if (length > 0 && size > bound)
            break;
        ++length;
    }
    return length;
}

qint64 jsonSize(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).size();
}

qint64 textSize(const QString& text)
{
    // Counts UTF-8 bytes, not characters: "é" counts as 2.
    return text.toUtf8().size();
}

bool fitsText(const QJsonValue& value, qint64 bound)
{
    return textRefusal(value, bound).isEmpty();
}

QLatin1String textRefusal(const QJsonValue& value, qint64 bound)
{
    // An absent or null value passes as fitting, so a caller that requires a text must check for
    // it separately.
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        return notTextReason;
    return textSize(value.toString()) <= bound ? QLatin1String() : tooLongReason;
}

bool textsOnly(const QJsonObject& object, std::initializer_list<QLatin1String> keys)
{
    // Checks the kind of value, not its length; an empty key list gives true.
    return std::all_of(keys.begin(), keys.end(), [&object](QLatin1String key) {
        const QJsonValue value = object.value(key);
        return value.isUndefined() || value.isNull() || value.isString();
    });
}

QList<QJsonObject> framedMessages(const QJsonObject& envelope, QLatin1String key, const QJsonArray& items)
{
    QJsonObject empty = envelope;
    empty.insert(key, QJsonArray());
    const qint64 limit = SocketTransport::maxPayload();
    // Compact JSON: the items of a part stand between the empty list's brackets, a comma
    // between each two.
    const qint64 base = jsonSize(empty);
    QList<QJsonArray> parts{QJsonArray()};
    qint64 size = base;
    for (int i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        // An item that is not an object would be measured as an empty one, so the items must be
        // objects for the limit to hold.
        const qint64 itemSize = jsonSize(item.toObject());
        // Tested against an otherwise empty message, so an item dropped here would not fit even
        // alone.
        if (base + itemSize > limit) {
            qCWarning(lcEngine) << "An item too long for any frame is left out of"
                                << envelope.value(protocol::op).toString();
            continue;
        }
        // The 1 is the comma. With a base of 50 and a limit of 100, items of 30 and 19 fill a part
        // exactly (50 + 30 + 1 + 19); a third of 10 opens a new part of size 60. An empty part
        // needs no comma, so it is exempt.
        if (!parts.last().isEmpty() && size + 1 + itemSize > limit) {
            parts.append(QJsonArray());
            size = base;
        }
        size += itemSize + (parts.last().isEmpty() ? 0 : 1);
        parts.last().append(item);
    }
    QList<QJsonObject> messages;
    // qAsConst keeps the loop from detaching, and so copying, the shared list.
    for (const QJsonArray& part : qAsConst(parts)) {
        QJsonObject message = envelope;
        message.insert(key, part);
        messages.append(message);
    }
    return messages;
}

} // namespace nuvv::sim::framebudget

#include "sim/itemshape.h"

#include "nuvv/blanktext.h"
#include "nuvv/types.h"
#include "sim/chatprotocol.h"
#include "sim/framebudget.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace nuvv::sim::itemshape {

namespace cp = chatprotocol;

namespace {

const QLatin1String itemTypeKey("type");
const QLatin1String bodyKey("body");
const QLatin1String customDataKey("customData");
// The other texts of the kinds a person writes.
const QLatin1String repliedToIdKey("repliedToId");
const QLatin1String repliedToAuthorKey("repliedToAuthor");
const QLatin1String repliedToBodyKey("repliedToBody");
const QLatin1String urlKey("url");
const QLatin1String thumbnailUrlKey("thumbnailUrl");
const QLatin1String mimeTypeKey("mimeType");
const QLatin1String hashKey("hash");
const QLatin1String gifSideKeys[] = {QLatin1String("lo_width"), QLatin1String("lo_height"), QLatin1String("hi_width"),
                                     QLatin1String("hi_height")};

// A whole number from `low` to `high`.
bool isWholeIn(const QJsonValue& value, double low, double high)
{
    const double number = value.toDouble();
    return value.isDouble() && std::floor(number) == number && number >= low && number <= high;
}

// The counts and ids of a kind, each a whole number in the range of the type the client
// reads it into; one left out reads as 0. -1 stands for none: a GIF's catalogue ids, the
// sides of a file that is no picture.
struct NumberField
{
    int kind;
    QLatin1String key;
    double low;
    double high;
};

bool numbersInRange(const QJsonObject& item)
{
    constexpr double anyInt = std::numeric_limits<int>::max();
    // Sizes beyond what a double holds exactly are no size.
    constexpr double anySize = 9007199254740992.0;
    static const NumberField fields[] = {
        {ITEM_STICKER, QLatin1String("categoryId"), -1, anyInt},
        {ITEM_STICKER, QLatin1String("stickerId"), -1, anyInt},
        {ITEM_CLOUD_FILE, QLatin1String("size"), 0, anySize},
        {ITEM_CLOUD_FILE, QLatin1String("width"), -1, anyInt},
        {ITEM_CLOUD_FILE, QLatin1String("height"), -1, anyInt},
        {ITEM_CLOUD_FILE, QLatin1String("duration"), 0, anyInt},
    };
    const int kind = item.value(itemTypeKey).toInt();
    return std::all_of(std::begin(fields), std::end(fields), [&item, kind](const NumberField& field) {
        return field.kind != kind || !item.contains(field.key)
            || isWholeIn(item.value(field.key), field.low, field.high);
    });
}

bool isNamedText(const QJsonValue& value)
{
    return value.isString() && !isBlankText(value.toString());
}

// A GIF's sides, as its attributes give them, are whole numbers; 0 or -1 stands for a side the
// GIF service did not give, which the receiver takes from the picture itself.
bool gifHasItsSides(const QJsonArray& attributes)
{
    QHash<QString, QString> values;
    for (const QJsonValue& pair : attributes)
        values.insert(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
    if (values.value(QStringLiteral("type")) != QLatin1String("giphy"))
        return true;
    return std::all_of(std::begin(gifSideKeys), std::end(gifSideKeys), [&values](QLatin1String key) {
        bool whole = false;
        return values.value(key).toInt(&whole) >= -1 && whole;
    });
}

// Either both values of the pair stand for none (-1) or neither does.
bool noneTogether(const QJsonObject& item, QLatin1String first, QLatin1String second)
{
    return (item.value(first).toInt() == -1) == (item.value(second).toInt() == -1);
}

} // namespace

bool hasItsShape(const QJsonObject& item)
{
    if (!numbersInRange(item))
        return false;
    switch (item.value(itemTypeKey).toInt()) {
    case ITEM_MESSAGE: {
        // An edit may take everything away; a new message says something.
        const QJsonValue body = item.value(bodyKey);
        return body.isString() && (item.contains(cp::modifiedTime) || !isBlankText(body.toString()));
    }
    case ITEM_SHARED_CONTACT: {
        const QJsonValue contact = item.value(QLatin1String("contact"));
        return contact.isString() && !contact.toString().trimmed().isEmpty();
    }
    case ITEM_GEO_LOCATION: {
        const QJsonValue latitude = item.value(QLatin1String("latitude"));
        const QJsonValue longitude = item.value(QLatin1String("longitude"));
        return latitude.isDouble() && longitude.isDouble() && qAbs(latitude.toDouble()) <= 90
            && qAbs(longitude.toDouble()) <= 180;
    }
    case ITEM_STICKER: {
        // A GIF is in no catalogue: -1 for both.
        if (!item.contains(QLatin1String("categoryId")) || !item.contains(QLatin1String("stickerId"))
            || !noneTogether(item, QLatin1String("categoryId"), QLatin1String("stickerId")))
            return false;
        const QJsonValue attributes = item.value(QLatin1String("attributes"));
        if (attributes.isUndefined() || attributes.isNull())
            return true;
        const QJsonArray pairs = attributes.toArray();
        return attributes.isArray() && std::all_of(pairs.begin(), pairs.end(), [](const QJsonValue& pair) {
                   const QJsonArray both = pair.toArray();
                   return both.size() == 2 && both.at(0).isString() && both.at(1).isString();
               }) && gifHasItsSides(pairs);
    }
    case ITEM_CLOUD_FILE:
        // A file is fetched from its address and shown by its name. A picture has both
        // sides; a file that is none has neither (-1 by -1).
        return isNamedText(item.value(urlKey)) && isNamedText(item.value(cp::name))
            && noneTogether(item, QLatin1String("width"), QLatin1String("height"));
    default:
        return true;
    }
}


bool textsOnly(const QJsonObject& item)
{
    return framebudget::textsOnly(item, {cp::id, bodyKey, customDataKey, htmlBody, repliedToIdKey, repliedToAuthorKey,
                                         repliedToBodyKey, urlKey, thumbnailUrlKey, cp::name, mimeTypeKey, hashKey});
}

} // namespace nuvv::sim::itemshape

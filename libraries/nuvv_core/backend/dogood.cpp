/*
 * Reads the charity state from JSON into typed fields and serves them through getters that go
 * straight to the shared private object. The received object is kept whole beside the parsed
 * fields, and it alone answers toJson().
 */
#include "backend/dogood.h"

#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

namespace Backend {

class DoGoodPrivate : public talk::SharedDataPrivate
{
public:
    DoGoodPrivate()
        : talk::SharedDataPrivate(talk::DoGoodRecord)
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        // Keeps keys that are not parsed below, so they come back out of toJson().
        source = json;
        expireTime = talk::json::toInt64(json.value(QLatin1String("expireTime")));
        counter = talk::json::toInt(json.value(QLatin1String("counter")));
        highscore = talk::json::toInt(json.value(QLatin1String("highscore")));
        const QJsonArray list = talk::json::toArray(json.value(QLatin1String("items")));
        // Appends in the order received; entries already in the list stay.
        for (const QJsonValue& entry : list)
            items.append(DoGoodItem::fromJson(talk::json::toObject(entry)));
    }

    QJsonObject toJson() const override { return source; }

    talk::SharedDataPrivate* clone() const override { return new DoGoodPrivate(*this); }

    QJsonObject source;
    QList<DoGoodItem> items;
    // 64 bits wide, as present-day milliseconds since the epoch do not fit an int.
    qint64 expireTime = 0;
    int counter = 0;
    int highscore = 0;
};

DoGood::DoGood()
    : talk::SharedData(new DoGoodPrivate)
{
}

int DoGood::counter() const
{
    return d_func<DoGoodPrivate>()->counter;
}

int DoGood::highscore() const
{
    return d_func<DoGoodPrivate>()->highscore;
}

qint64 DoGood::expireTime() const
{
    return d_func<DoGoodPrivate>()->expireTime;
}

QList<DoGoodItem> DoGood::items() const
{
    return d_func<DoGoodPrivate>()->items;
}

bool DoGood::hasItems() const
{
    return !d_func<DoGoodPrivate>()->items.isEmpty();
}

} // namespace Backend

/*
 * Takes in one block of earnings figures from JSON, provided it carries the expected id, and keeps
 * both the parsed fields and the object they came from. The figures are sorted once while reading,
 * so the getters just return what is stored. An accepted id is what later separates a filled
 * record from an empty one.
 */
#include "backend/combinedearnings.h"

#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "util/logging.h"

#include <QJsonArray>

#include <algorithm>

namespace Backend {

class CombinedEarningsPrivate : public talk::SharedDataPrivate
{
public:
    CombinedEarningsPrivate()
        : talk::SharedDataPrivate(talk::CombinedEarningsRecord)
    {
    }

    void fromJson(const QJsonObject& json) override { init(json); }
    QJsonObject toJson() const override { return source; }
    talk::SharedDataPrivate* clone() const override { return new CombinedEarningsPrivate(*this); }

    void init(const QJsonObject& json);

    // The whole block as received; toJson returns it unchanged, so keys that init does not read
    // are kept as well.
    QJsonObject source;
    QList<CombinedEarningItem> items;
    QString id;
    qint64 date = 0;
    qint64 expireTime = 0;
    // Stays -1 until a block has been accepted.
    qint64 refreshInterval = -1;
};

void CombinedEarningsPrivate::init(const QJsonObject& json)
{
    const QString blockId = talk::json::toString(json.value(QLatin1String("id")));
    // Checked before any field is written, so a block with another id leaves the record as it was:
    // a new one keeps its empty id, its empty source and no items.
    if (blockId != CombinedEarnings::blockId()) {
        qCDebug(lcBackend) << "Invalid Combined Earning";
        return;
    }
    id = blockId;
    source = json;
    date = talk::json::toInt64(json.value(QLatin1String("date")));
    expireTime = talk::json::toInt64(json.value(QLatin1String("expireTime")));
    refreshInterval = talk::json::toInt64(json.value(QLatin1String("refreshInterval")));
    const QJsonArray list = talk::json::toArray(json.value(QLatin1String("items")));
    for (const QJsonValue& entry : list)
        items.append(CombinedEarningItem::fromJson(talk::json::toObject(entry)));
    // Group 1, order 9 has key 19 and comes before group 2, order 3 with key 23. Figures with
    // equal keys may end up in any order.
    std::sort(items.begin(), items.end(), [](const CombinedEarningItem& a, const CombinedEarningItem& b) {
        return a.displayKey() < b.displayKey();
    });
}

CombinedEarnings::CombinedEarnings()
    : talk::SharedData(new CombinedEarningsPrivate)
{
}

QString CombinedEarnings::blockId()
{
    return QStringLiteral("COMBINED_EARNINGS_TAB");
}

QString CombinedEarnings::id() const
{
    return d_func<CombinedEarningsPrivate>()->id;
}

qint64 CombinedEarnings::date() const
{
    return d_func<CombinedEarningsPrivate>()->date;
}

qint64 CombinedEarnings::expireTime() const
{
    return d_func<CombinedEarningsPrivate>()->expireTime;
}

qint64 CombinedEarnings::refreshInterval() const
{
    return d_func<CombinedEarningsPrivate>()->refreshInterval;
}

QList<CombinedEarningItem> CombinedEarnings::items() const
{
    return d_func<CombinedEarningsPrivate>()->items;
}

bool CombinedEarnings::isValid() const
{
    const CombinedEarningsPrivate* d = d_func<CombinedEarningsPrivate>();
    // The id is filled only by an accepted block, and such a block can still have an empty item
    // list, so both are tested.
    return !d->id.isEmpty() && !d->items.isEmpty();
}

} // namespace Backend

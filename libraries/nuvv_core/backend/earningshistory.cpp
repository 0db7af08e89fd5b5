/*
 * Parses one page of earnings and keeps two views of it: the typed numbers and items behind the
 * getters, and the received object behind toJson(). Reading fills both, while clear() resets the
 * typed view alone. Page numbers start at -1, so a caller can tell a page not yet read from one
 * whose numbers read as 0.
 */
#include "backend/earningshistory.h"

#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include <QJsonArray>

namespace Backend {

namespace {

// Page numbers arrive as decimal texts; anything else reads as 0.
int numberText(const QJsonValue& value)
{
    // Without an ok flag a failed conversion simply gives 0: "25" becomes 25, while "abc", an
    // empty text or a number too large for int becomes 0.
    return talk::json::toString(value).toInt(nullptr, 10);
}

} // namespace

class EarningsHistoryPrivate : public talk::SharedDataPrivate
{
public:
    EarningsHistoryPrivate()
        : talk::SharedDataPrivate(talk::EarningsHistoryRecord)
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        source = json;
        pageNumber = numberText(json.value(QLatin1String("pageNumber")));
        pageSize = numberText(json.value(QLatin1String("pageSize")));
        totalElementsNr = numberText(json.value(QLatin1String("totalElementsNr")));
        totalPagesNr = numberText(json.value(QLatin1String("totalPagesNr")));
        const QJsonArray list = talk::json::toArray(json.value(QLatin1String("earnings")));
        for (const QJsonValue& entry : list)
            earnings.append(EarningsHistoryItem::fromJson(talk::json::toObject(entry)));
    }

    QJsonObject toJson() const override { return source; }

    // Copies the raw object along with the parsed fields, so the clone gives the same JSON.
    talk::SharedDataPrivate* clone() const override { return new EarningsHistoryPrivate(*this); }

    QJsonObject source;
    QList<EarningsHistoryItem> earnings;
    int pageNumber = -1;
    int pageSize = -1;
    int totalElementsNr = -1;
    int totalPagesNr = -1;
};

EarningsHistory::EarningsHistory()
    : talk::SharedData(new EarningsHistoryPrivate)
{
}

int EarningsHistory::pageNumber() const
{
    return d_func<EarningsHistoryPrivate>()->pageNumber;
}

int EarningsHistory::pageSize() const
{
    return d_func<EarningsHistoryPrivate>()->pageSize;
}

int EarningsHistory::totalElementsNr() const
{
    return d_func<EarningsHistoryPrivate>()->totalElementsNr;
}

int EarningsHistory::totalPagesNr() const
{
    return d_func<EarningsHistoryPrivate>()->totalPagesNr;
}

QList<EarningsHistoryItem> EarningsHistory::earnings() const
{
    return d_func<EarningsHistoryPrivate>()->earnings;
}

void EarningsHistory::clear()
{
    // The values below match the field defaults of EarningsHistoryPrivate, so a cleared page looks
    // unread to the getters; change both places together.
    EarningsHistoryPrivate* d = writable<EarningsHistoryPrivate>();
    d->pageNumber = -1;
    d->pageSize = -1;
    d->totalElementsNr = -1;
    d->totalPagesNr = -1;
    d->earnings.clear();
}

} // namespace Backend

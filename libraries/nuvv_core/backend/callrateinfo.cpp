/*
 * Holds the call prices of one country and moves them between JSON and memory. Reading accepts
 * either a record object or a flat service entry, turns each price text into a number and sorts
 * the rates. Setting the rates sorts them too, so the cheapest one can be taken from the front of
 * the list without a search. Writing uses the record form, whichever form was read.
 */
#include "backend/callrateinfo.h"

#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace Backend {

namespace {

const QLatin1String countryKey("country");
const QLatin1String ratesKey("rates");
const QLatin1String connectionFeeKey("connectionFee");
const QLatin1String rateZoneNameKey("rateZoneName");
using talk::json::valueKey;
const QLatin1String phonePrefixKey("phonePrefix");
const QLatin1String rateZoneCodeKey("rateZoneCode");
constexpr int disclaimerRowCount = 4;

QString disclaimerRowKey(int position)
{
    return QStringLiteral("disclaimerRow%1").arg(position);
}

// The service sends the price as a decimal text. A text that is no finite number reads
// as 0: NaN would break the ordering the sort relies on.
double priceFromJson(const QJsonValue& value)
{
    bool ok = false;
    const double price = QLocale::c().toDouble(talk::json::toString(value), &ok);
    // A text such as "inf" can parse with ok set, so finiteness needs its own check.
    return ok && std::isfinite(price) ? price : 0.0;
}

void sortByValue(QList<CallRateInfo::Rate>& rates)
{
    // std::sort is not stable, so rates of equal value may come out in any order.
    std::sort(rates.begin(), rates.end(),
        [](const CallRateInfo::Rate& a, const CallRateInfo::Rate& b) { return a.value < b.value; });
}

} // namespace

class CallRateInfoPrivate : public talk::SharedDataPrivate
{
public:
    explicit CallRateInfoPrivate(const QString& country)
        : talk::SharedDataPrivate(talk::CallRateInfoRecord)
        , country(country)
    {
    }

    // A record object carries "rates"; an entry of the service's flat list carries the
    // country and one rate's keys side by side.
    void fromJson(const QJsonObject& json) override
    {
        country = talk::json::toString(json.value(countryKey));
        // The presence of the key decides, not its content: an empty "rates" array gives no rates,
        // while an object without the key gives one rate even if it holds no price.
        if (json.contains(ratesKey)) {
            const QJsonArray list = talk::json::toArray(json.value(ratesKey));
            for (const QJsonValue& entry : list)
                rates.append(CallRateInfo::Rate::fromJson(talk::json::toObject(entry)));
        } else {
            rates.append(CallRateInfo::Rate::fromJson(json));
        }
        sortByValue(rates);
    }

    QJsonObject toJson() const override
    {
        QJsonArray list;
        for (const CallRateInfo::Rate& rate : rates)
            list.append(rate.toJson());
        return QJsonObject{{countryKey, country}, {ratesKey, list}};
    }

    talk::SharedDataPrivate* clone() const override { return new CallRateInfoPrivate(*this); }

    QString country;
    QList<CallRateInfo::Rate> rates;
};

CallRateInfo::Rate CallRateInfo::Rate::fromJson(const QJsonObject& json)
{
    Rate rate;
    rate.connectionFee = talk::json::toString(json.value(connectionFeeKey));
    // Each position adds an entry, even when its key is absent, so row n stays at index n - 1 and
    // the list has four entries after reading.
    for (int position = 1; position <= disclaimerRowCount; ++position)
        rate.disclaimerRows.append(talk::json::toString(json.value(disclaimerRowKey(position))));
    rate.rateZoneName = talk::json::toString(json.value(rateZoneNameKey));
    rate.value = priceFromJson(json.value(valueKey));
    rate.phonePrefix = talk::json::toInt(json.value(phonePrefixKey));
    rate.rateZoneCode = talk::json::toInt(json.value(rateZoneCodeKey));
    return rate;
}

QJsonObject CallRateInfo::Rate::toJson() const
{
    // The price goes back to text with six significant digits, in a form priceFromJson can read:
    // 0.12345678 becomes "0.123457".
    QJsonObject json{
        {connectionFeeKey, connectionFee},
        {rateZoneNameKey, rateZoneName},
        {valueKey, QString::number(value, 'g', 6)},
        {phonePrefixKey, phonePrefix},
        {rateZoneCodeKey, rateZoneCode},
    };
    // The list counts from 0 and the keys from 1, so index 0 is written as "disclaimerRow1".
    for (int i = 0; i < disclaimerRows.size(); ++i)
        json.insert(disclaimerRowKey(i + 1), disclaimerRows.at(i));
    return json;
}

CallRateInfo::CallRateInfo(const QString& country)
    : talk::SharedData(new CallRateInfoPrivate(country))
{
}

QString CallRateInfo::country() const
{
    return d_func<CallRateInfoPrivate>()->country;
}

void CallRateInfo::setCountry(const QString& country)
{
    setField(&CallRateInfoPrivate::country, country);
}

QList<CallRateInfo::Rate> CallRateInfo::rates() const
{
    return d_func<CallRateInfoPrivate>()->rates;
}

void CallRateInfo::setRates(const QList<Rate>& rates)
{
    // These values do not pass through priceFromJson, so the caller must not hand in NaN, which
    // has no place in the sort order.
    CallRateInfoPrivate* d = writable<CallRateInfoPrivate>();
    d->rates = rates;
    sortByValue(d->rates);
}

CallRateInfo::Rate CallRateInfo::firstRate() const
{
    const QList<Rate>& rates = d_func<CallRateInfoPrivate>()->rates;
    // A value of 0 can also belong to a listed rate, so only rates() tells whether there is one at
    // all.
    return rates.isEmpty() ? Rate() : rates.first();
}

} // namespace Backend

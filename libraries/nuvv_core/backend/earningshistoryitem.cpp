/*
 * Builds one earning from its JSON object by passing each value through the talk::json converter
 * for its type; the result is a plain value with getters and no setters.
 */
#include "backend/earningshistoryitem.h"

#include "talk/jsonvalue.h"

namespace Backend {

EarningsHistoryItem EarningsHistoryItem::fromJson(const QJsonObject& json)
{
    EarningsHistoryItem item;
    item.m_accountId = talk::json::toString(json.value(QLatin1String("accountId")));
    item.m_id = talk::json::toString(json.value(QLatin1String("id")));
    item.m_profileCountry = talk::json::toString(json.value(QLatin1String("profileCountry")));
    // The fallback gives an earning without a country code the text "GLOBAL", where the member's
    // own default would be empty.
    item.m_countryCode = talk::json::toString(json.value(QLatin1String("countryCode")), QStringLiteral("GLOBAL"));
    item.m_amount = talk::json::toDouble(json.value(QLatin1String("amount")));
    item.m_autodonationAmount = talk::json::toDouble(json.value(QLatin1String("autodonationAmount")));
    item.m_earningDate = talk::json::toInt64(json.value(QLatin1String("earningDate")));
    item.m_reportedDate = talk::json::toInt64(json.value(QLatin1String("reportedDate")));
    item.m_type = talk::json::toEnum(json.value(QLatin1String("type")), UNKNOWN);
    item.m_level = talk::json::toInt(json.value(QLatin1String("level")));
    item.m_onHold = talk::json::toBool(json.value(QLatin1String("onHold")));
    return item;
}

} // namespace Backend

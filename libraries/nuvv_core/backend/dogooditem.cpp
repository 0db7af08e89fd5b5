/*
 * Turns one JSON entry of the charity history into a value object, field by field, through the
 * talk::json converters.
 */
#include "backend/dogooditem.h"

#include "talk/jsonvalue.h"

namespace Backend {

DoGoodItem DoGoodItem::fromJson(const QJsonObject& json)
{
    DoGoodItem item;
    item.m_id = talk::json::toString(json.value(QLatin1String("id")));
    item.m_time = talk::json::toInt64(json.value(QLatin1String("time")));
    item.m_amount = talk::json::toString(json.value(QLatin1String("amount")));
    item.m_status = talk::json::toEnum(json.value(QLatin1String("status")), NONE);
    return item;
}

} // namespace Backend

/*
 * Reads one earnings figure from its JSON object and derives the number by which figures are
 * sorted.
 */
#include "backend/combinedearningitem.h"

#include "talk/jsonvalue.h"

namespace Backend {

CombinedEarningItem CombinedEarningItem::fromJson(const QJsonObject& json)
{
    CombinedEarningItem item;
    item.m_id = talk::json::toString(json.value(QLatin1String("id")));
    const ValueType valueType = talk::json::toEnum(json.value(QLatin1String("valueType")), NONE);
    // A negative result also becomes NONE, so valueType() does not return a number below the
    // enum's first value.
    item.m_valueType = valueType < 0 ? NONE : valueType;
    item.m_value = talk::json::toString(json.value(QLatin1String("value")));
    item.m_defaultLabel = talk::json::toString(json.value(QLatin1String("defaultLabel")));
    item.m_groupId = talk::json::toInt(json.value(QLatin1String("groupId")));
    item.m_order = talk::json::toInt(json.value(QLatin1String("order")));
    return item;
}

qint64 CombinedEarningItem::displayKey() const
{
    // Wide enough that no group number overflows the key.
    return qint64(m_groupId) * 10 + m_order;
}

} // namespace Backend

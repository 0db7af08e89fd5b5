#include "sim/listitems.h"

#include <utility>

namespace nuvv::sim {

void ListItems::insert(const QString& key, const QJsonObject& item)
{
    m_items.insert(key, item);
    m_changed.insert(key);
}

QJsonObject ListItems::take(const QString& key)
{
    const auto it = m_items.find(key);
    if (it == m_items.end())
        return {};
    m_changed.insert(key);
    const QJsonObject item = *it;
    m_items.erase(it);
    return item;
}

QSet<QString> ListItems::takeChanged()
{
    return std::exchange(m_changed, {});
}

} // namespace nuvv::sim

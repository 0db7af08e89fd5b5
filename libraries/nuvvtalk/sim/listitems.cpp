/*
 * Keeps a byte total and a set of changed keys in step with a map of JSON items.
 */
#include "sim/listitems.h"

#include "sim/framebudget.h"

#include <utility>

namespace nuvv::sim {

void ListItems::insert(const QString& key, const QJsonObject& item)
{
    const auto old = m_items.constFind(key);
    // The replaced item's size goes first: 55 bytes over 40 raise the total by 15.
    if (old != m_items.constEnd())
        m_bytes -= framebudget::jsonSize(*old);
    m_items.insert(key, item);
    m_bytes += framebudget::jsonSize(item);
    m_changed.insert(key);
}

QJsonObject ListItems::take(const QString& key)
{
    const auto it = m_items.find(key);
    if (it == m_items.end())
        return {};
    // Reached only for a key that was present, so removing an unknown one marks no change.
    m_changed.insert(key);
    const QJsonObject item = *it;
    m_items.erase(it);
    m_bytes -= framebudget::jsonSize(item);
    return item;
}

QSet<QString> ListItems::takeChanged()
{
    return std::exchange(m_changed, {});
}

} // namespace nuvv::sim

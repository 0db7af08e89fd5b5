/*
 * Keeps item pointers in the order they were appended and, unless it only borrows them, deletes
 * them along with itself.
 */
#include "sim/list.h"

namespace nuvv::sim {

List::List(Ownership ownership)
    : m_ownership(ownership)
{
}

List::~List()
{
    if (m_ownership == BorrowsItems)
        return;
    // A null entry casts to null, and deleting null does nothing.
    for (IObject* item : m_items)
        delete dynamic_cast<Object*>(item);
}

int List::count() const
{
    return int(m_items.size());
}

IObject* List::at(int index) const
{
    // Valid indexes run from 0 to count() - 1; a null result can also be a null entry.
    if (index < 0 || index >= count())
        return nullptr;
    return m_items[std::size_t(index)];
}

void List::append(IObject* item)
{
    m_items.push_back(item);
}

void List::release()
{
    delete this;
}

QVariantMap List::describe() const
{
    return {{QStringLiteral("items"), describeItems()}};
}

QVariantList List::describeItems() const
{
    QVariantList items;
    for (IObject* item : m_items)
        items.append(describeObject(item));
    return items;
}

} // namespace nuvv::sim

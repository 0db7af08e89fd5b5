#pragma once

#include "nuvv/ilist.h"
#include "sim/object.h"

#include <vector>

namespace nuvv::sim {

// A list that owns its items (made by the factory or a builder), or one that only
// points at items the engine keeps.
class List : public IList, public Object
{
public:
    enum Ownership { OwnsItems, BorrowsItems };

    explicit List(Ownership ownership = OwnsItems);
    ~List() override;
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    int count() const override;
    IObject* at(int index) const override;
    // A null item is kept as a null entry.
    void append(IObject* item) override;
    void release() override;

    QVariantMap describe() const override;
    QVariantList describeItems() const;

private:
    std::vector<IObject*> m_items;
    Ownership m_ownership;
};

} // namespace nuvv::sim

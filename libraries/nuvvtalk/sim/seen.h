#pragma once

#include "nuvv/iseen.h"
#include "sim/item.h"
#include "sim/list.h"

namespace nuvv::sim {

class Seen : public Item<ISeen>
{
public:
    const IList* seenBy() const override { return &m_seenBy; }
    // SeenBy entries (or null ones); the list takes them over.
    List* seenByList() { return &m_seenBy; }

    QVariantMap describe() const override
    {
        QVariantMap fields = describeItem();
        fields.insert(QStringLiteral("seenBy"), m_seenBy.describeItems());
        return fields;
    }

private:
    List m_seenBy;
};

} // namespace nuvv::sim

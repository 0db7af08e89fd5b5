/*
 * Holds a shared item that carries one contact address, and adds that address to the item's common
 * fields when it is described as a variant map.
 */
#pragma once

#include "nuvv/isharedcontact.h"
#include "sim/item.h"

namespace nuvv::sim {

class SharedContact : public Item<ISharedContact>
{
public:
    const IJid* contact() const override { return m_contact.get(); }
    void setContact(const IJid* contact) override { m_contact.set(contact); }

    QVariantMap describe() const override
    {
        QVariantMap fields = describeItem();
        fields.insert(QStringLiteral("contact"), m_contact.toVariant());
        return fields;
    }

private:
    JidField m_contact;
};

} // namespace nuvv::sim

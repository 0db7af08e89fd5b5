/*
 * Holds an address book entry's id and its fields, handing each call on to the text or list member
 * that keeps them.
 */
#pragma once

#include "nuvv/iaddressbookitem.h"
#include "sim/fieldlist.h"

namespace nuvv::sim {

class AddressBookItem : public IAddressBookItem, public Object
{
public:
    const char* id() const override { return m_id.get(); }
    const IField* firstField() const override { return m_fields.first(); }
    const IField* nextField() const override { return m_fields.next(); }
    void setId(const char* id) override { m_id.set(id); }
    void addField(const IField* field) override { m_fields.add(field); }
    // The item deletes itself, so it must come from new and must not be used afterwards.
    void release() override { delete this; }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("id"), m_id.toVariant()}, {QStringLiteral("fields"), m_fields.toVariant()}};
    }

private:
    TextField m_id;
    FieldList m_fields;
};

} // namespace nuvv::sim

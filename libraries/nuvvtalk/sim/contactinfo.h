/*
 * Holds one JID and a list of fields for either of two interfaces, so both kinds share storage,
 * the walk over fields and the describe() form.
 */
#pragma once

#include "nuvv/ifollowup.h"
#include "sim/fieldlist.h"
#include "sim/jid.h"

namespace nuvv::sim {

// Contact information and follow-ups share one form.
template<class Interface>
class ContactInfoOf : public Interface, public Object
{
public:
    const IJid* jid() const override { return m_jid.get(); }
    const IField* firstField() const override { return m_fields.first(); }
    // The call takes no position, so the list keeps it: two walks over one object disturb each
    // other.
    const IField* nextField() const override { return m_fields.next(); }
    void setJid(const IJid* jid) override { m_jid.set(jid); }
    void addField(const IField* field) override { m_fields.add(field); }
    void release() override { delete this; }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("jid"), m_jid.toVariant()}, {QStringLiteral("fields"), m_fields.toVariant()}};
    }

private:
    JidField m_jid;
    FieldList m_fields;
};

using ContactInfo = ContactInfoOf<IContactInfo>;
using Followup = ContactInfoOf<IFollowup>;

} // namespace nuvv::sim

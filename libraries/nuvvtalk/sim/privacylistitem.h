/*
 * Holds one privacy list entry, a JID and an action number, and hands both out by name through
 * describe().
 */
#pragma once

#include "nuvv/iprivacylistitem.h"
#include "sim/object.h"

namespace nuvv::sim {

class PrivacyListItem : public IPrivacyListItem, public Object
{
public:
    const char* jid() const override { return m_jid.get(); }
    int action() const override { return m_action; }
    void setJid(const char* jid) override { m_jid.set(jid); }
    void setAction(int action) override { m_action = action; }
    // The object deletes itself, so it must come from new and nobody may touch it afterwards.
    void release() override { delete this; }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("jid"), m_jid.toVariant()}, {QStringLiteral("action"), m_action}};
    }

private:
    TextField m_jid;
    int m_action = 0;
};

} // namespace nuvv::sim

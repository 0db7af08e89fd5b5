/*
 * Holds one roster entry, which describe() turns into a map keyed by field name. The JID, group
 * and subscription state can be set through IRosterItem, while the pending flag and the timestamp
 * are set on the concrete class.
 */
#pragma once

#include "nuvv/irosteritem.h"
#include "sim/datetime.h"
#include "sim/jid.h"

namespace nuvv::sim {

class RosterItem : public IRosterItem, public Object
{
public:
    const IJid* jid() const override { return m_jid.get(); }
    const char* group() const override { return m_group.get(); }
    int subscriptionState() const override { return m_subscriptionState; }
    bool pending() const override { return m_pending; }
    const IDateTime* timestamp() const override { return m_timestamp.get(); }
    void setJid(const IJid* jid) override { m_jid.set(jid); }
    void setGroup(const char* group) override { m_group.set(group); }
    // The number is stored as given and leaves the pending flag alone, so a caller that means to
    // change both sets both.
    void setSubscriptionState(int state) override { m_subscriptionState = state; }
    // The item deletes itself, so it must come from new and have no other owner that would delete
    // it again.
    void release() override { delete this; }

    void setPending(bool pending) { m_pending = pending; }
    void setTimestamp(const IDateTime* time) { m_timestamp.set(time); }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("jid"), m_jid.toVariant()},
                {QStringLiteral("group"), m_group.toVariant()},
                {QStringLiteral("subscriptionState"), m_subscriptionState},
                {QStringLiteral("pending"), m_pending},
                {QStringLiteral("timestamp"), m_timestamp.toVariant()}};
    }

private:
    JidField m_jid;
    TextField m_group;
    int m_subscriptionState = 0;
    bool m_pending = false;
    TimeField m_timestamp;
};

} // namespace nuvv::sim

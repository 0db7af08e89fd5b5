/*
 * Holds one subscription's JID, message, type and time, and reports them together through
 * describe(). The type is kept as a plain int without a range check.
 */
#pragma once

#include "nuvv/isubscription.h"
#include "sim/datetime.h"
#include "sim/jid.h"

namespace nuvv::sim {

class Subscription : public ISubscription, public Object
{
public:
    const IJid* jid() const override { return m_jid.get(); }
    const char* message() const override { return m_message.get(); }
    int subscriptionType() const override { return m_type; }
    const IDateTime* timestamp() const override { return m_timestamp.get(); }
    void setJid(const IJid* jid) override { m_jid.set(jid); }
    void setMessage(const char* message) override { m_message.set(message); }
    void setSubscriptionType(int type) override { m_type = type; }
    // Not marked as an override, unlike the other setters, so the time is set through Subscription
    // itself.
    void setTimestamp(const IDateTime* time) { m_timestamp.set(time); }
    // Deletes the object itself: it must have been created with new and is gone after this call.
    void release() override { delete this; }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("jid"), m_jid.toVariant()},
                {QStringLiteral("message"), m_message.toVariant()},
                {QStringLiteral("subscriptionType"), m_type},
                {QStringLiteral("timestamp"), m_timestamp.toVariant()}};
    }

private:
    JidField m_jid;
    TextField m_message;
    int m_type = 0;
    TimeField m_timestamp;
};

} // namespace nuvv::sim

/*
 * Keeps the values of one private session: the conversation's JID and the state, reason and mode
 * numbers. It only stores and describes them; no setter checks a value or reacts to a change.
 */
#pragma once

#include "nuvv/iprivatesession.h"
#include "sim/jid.h"

namespace nuvv::sim {

class PrivateSession : public IPrivateSession, public Object
{
public:
    PrivateSession(int state, int reason, int mode)
        : m_state(state)
        , m_reason(reason)
        , m_mode(mode)
    {
    }

    const IJid* conversation() const override { return m_conversation.get(); }
    int state() const override { return m_state; }
    int reason() const override { return m_reason; }
    void setConversation(const IJid* conversation) override { m_conversation.set(conversation); }
    void setState(int state) override { m_state = state; }
    void setReason(int reason) override { m_reason = reason; }
    void release() override { delete this; }

    // Not part of the interface, so it needs a pointer to this class. The constructor fixes the
    // value; there is no setter.
    int mode() const { return m_mode; }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("conversation"), m_conversation.toVariant()},
                {QStringLiteral("state"), m_state},
                {QStringLiteral("reason"), m_reason},
                {QStringLiteral("mode"), m_mode}};
    }

private:
    JidField m_conversation;
    int m_state;
    int m_reason;
    int m_mode;
};

} // namespace nuvv::sim

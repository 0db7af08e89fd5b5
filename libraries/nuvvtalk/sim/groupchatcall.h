/*
 * Carries the conversation, the conference and the id of a group chat call. The constructor is the
 * one place that fills the three fields; with no setters, the getters and describe() give the same
 * values for as long as the object lives.
 */
#pragma once

#include "nuvv/igroupchatcall.h"
#include "sim/jid.h"

namespace nuvv::sim {

class GroupChatCall : public IGroupChatCall, public Object
{
public:
    GroupChatCall(const IJid* conversation, const IJid* conference, const char* id)
    {
        m_conversation.set(conversation);
        m_conference.set(conference);
        m_id.set(id);
    }

    const IJid* conversation() const override { return m_conversation.get(); }
    const IJid* conference() const override { return m_conference.get(); }
    const char* id() const override { return m_id.get(); }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("conversation"), m_conversation.toVariant()},
                {QStringLiteral("conference"), m_conference.toVariant()},
                {QStringLiteral("id"), m_id.toVariant()}};
    }

private:
    JidField m_conversation;
    JidField m_conference;
    TextField m_id;
};

} // namespace nuvv::sim

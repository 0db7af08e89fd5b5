/*
 * Reports a change to a conversation's participants as an item that carries its own copy of the
 * participant list. The base Item keeps the conversation, and describe() adds the participants to
 * the base's fields.
 */
#pragma once

#include "nuvv/iconversationchange.h"
#include "sim/item.h"
#include "sim/participant.h"

#include <memory>

namespace nuvv::sim {

class ConversationChange : public Item<IConversationChange>
{
public:
    // Copies the conversation and the participants.
    ConversationChange(const IJid* conversation, const IList* participants)
        : m_participants(Participant::copyList(participants))
    {
        setConversation(conversation);
    }

    const IList* participants() const override { return m_participants.get(); }
    // The participant list of the change, for builders.
    List* participantList() { return m_participants.get(); }

    QVariantMap describe() const override
    {
        QVariantMap fields = describeItem();
        fields.insert(QStringLiteral("participants"), m_participants->describeItems());
        return fields;
    }

private:
    // describe() dereferences this without a check, so it must hold a list from construction on.
    // participants() and participantList() lend the same list.
    std::unique_ptr<List> m_participants;
};

} // namespace nuvv::sim

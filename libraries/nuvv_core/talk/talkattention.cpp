#include "talk/talk.h"

#include "talk/jid.h"

// In a group both still share, what a member the user blocked writes stays in the
// timeline but asks for none of her attention: the service leaves it out of her unread
// counts, and this session keeps it from ringing and from being the group's newest item.
namespace talk {

bool Talk::isFromBlockedMember(const EventStorage::Event& event) const
{
    return event.isValid() && isConferenceJid(event.conversationId()) && event.isIncoming()
        && isBlocked(userJid(event.authorId()));
}

Conversation Talk::withoutBlockedAttention(Conversation conversation)
{
    const QString jid = conversation.jid();
    if (!isConferenceJid(jid) || !isFromBlockedMember(conversation.lastActivity()))
        return conversation;
    // The row keeps the line and the time it showed, so his item neither speaks nor moves
    // it; a row that showed none stays without, like an empty group.
    conversation.setLastActivity(m_conversations.value(jid).lastActivity());
    return conversation;
}

} // namespace talk

#include "talk/talk.h"

#include "storage/messageevent.h"
#include "talk/jid.h"

// In a group both still share, what a member the user blocked writes stays in the
// timeline but asks for none of her attention: the service leaves it out of her unread
// counts, and this session keeps it from ringing and from being the group's newest line.
namespace talk {

bool Talk::isFromBlockedMember(const EventStorage::Event& event) const
{
    return event.isValid() && isConferenceJid(event.conversationId()) && event.isIncoming()
        && isBlocked(userJid(event.authorId()));
}

Conversation Talk::withoutBlockedAttention(Conversation conversation)
{
    const QString jid = conversation.jid();
    const EventStorage::Event last = conversation.lastActivity();
    if (!isConferenceJid(jid) || !isFromBlockedMember(last))
        return conversation;
    // The row keeps what it showed; without it, his item's time and no line.
    const EventStorage::Event before = m_conversations.value(jid).lastActivity();
    if (before.isValid() && !isFromBlockedMember(before)) {
        conversation.setLastActivity(before);
    } else {
        EventStorage::MessageEvent silent;
        silent.setId(last.id());
        silent.setConversationId(jid);
        silent.setAuthorId(last.authorId());
        silent.setTimestamp(last.timestamp());
        silent.setDeliveryStatus(EventStorage::Event::Settled);
        conversation.setLastActivity(silent);
    }
    return conversation;
}

} // namespace talk

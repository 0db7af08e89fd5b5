#include "talk/talk.h"

#include "storage/messageevent.h"
#include "talk/jid.h"
#include "util/apppath.h"

#include <QDir>

// In a group both still share, what a member the user blocked writes stays in the
// timeline but asks for none of her attention: the service counts it unread and names it
// the group's newest item, and this session takes both back out.
namespace talk {

bool Talk::isFromBlockedMember(const EventStorage::Event& event) const
{
    return event.isValid() && isConferenceJid(event.conversationId()) && event.isIncoming()
        && isBlocked(userJid(event.authorId()));
}

Conversation Talk::withoutBlockedAttention(Conversation conversation)
{
    const QString jid = conversation.jid();
    if (!isConferenceJid(jid))
        return conversation;
    const EventStorage::Event last = conversation.lastActivity();
    const bool lastIsQuiet = isFromBlockedMember(last);
    const uint counted = conversation.unreadCount();
    if (counted == 0) {
        forgetQuietItems(jid);
    } else {
        const QList<EventStorage::Event> kept = m_quietItems.events();
        uint quiet = uint(std::count_if(kept.cbegin(), kept.cend(), [&jid](const EventStorage::Event& event) {
            return event.conversationId() == jid;
        }));
        // Also one that arrived while this session was away: the newest unread item.
        if (lastIsQuiet)
            quiet = std::max(quiet, 1U);
        const uint unread = counted > quiet ? counted - quiet : 0;
        conversation.setUnreadCount(unread);
        setQuietUnread(jid, unread == 0);
    }
    if (lastIsQuiet) {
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
    }
    return conversation;
}

void Talk::noteQuietItem(const EventStorage::Event& event)
{
    // Edits and removals replace an item in place and add nothing unread.
    if (!event.wasModified() && !event.isRemoved())
        m_quietItems.put(event, true);
}

void Talk::forgetQuietItems(const QString& conversationId)
{
    for (const EventStorage::Event& event : m_quietItems.events()) {
        if (conversationId.isEmpty() || event.conversationId() == conversationId)
            m_quietItems.take(event.id());
    }
    if (conversationId.isEmpty()) {
        const QSet<QString> quiet = m_quietUnread;
        for (const QString& jid : quiet)
            setQuietUnread(jid, false);
    } else {
        setQuietUnread(conversationId, false);
    }
}

void Talk::forgetQuietItemsUpTo(const QDateTime& time)
{
    QSet<QString> left;
    for (const EventStorage::Event& event : m_quietItems.events()) {
        if (event.timestamp() <= time)
            m_quietItems.take(event.id());
        else
            left.insert(event.conversationId());
    }
    const QSet<QString> quiet = m_quietUnread;
    for (const QString& jid : quiet) {
        if (!left.contains(jid))
            setQuietUnread(jid, false);
    }
}

void Talk::setQuietUnread(const QString& conversationId, bool quiet)
{
    setCountedAsUnread(m_quietUnread, conversationId, quiet);
}

void Talk::openQuietItems()
{
    const QString account = jidNode(ownJid());
    if (!account.isEmpty())
        m_quietItems.open(QDir(Util::appPath(Util::DataRoot)).filePath(account + QLatin1String(".quiet")));
}

} // namespace talk

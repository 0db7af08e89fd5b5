/*
 * Keeps one conversation's state in a private object that the public class reads and writes
 * through. The JID, name, participants and owner are inherited from GroupChatPrivate, and this
 * code adds the last event and the unread count. The state comes from a JID, an engine
 * conversation or stored JSON. Getters read through d_func(), while setters go through writable()
 * or setField().
 */
#include "talk/conversation.h"

#include "talk/groupchatprivate.h"
#include "talk/jid.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/iconversation.h"

namespace talk {

namespace {

const QLatin1String lastActivityKey("lastActivity");
const QLatin1String unreadCountKey("unreadCount");

class ConversationPrivate : public GroupChatPrivate
{
public:
    explicit ConversationPrivate(const QString& conversationJid)
        : GroupChatPrivate(ConversationRecord)
    {
        // Assigned in the body because an inherited member can't stand in this class's initializer
        // list.
        jid = conversationJid;
    }

    void fromJson(const QJsonObject& json) override
    {
        GroupChatPrivate::fromJson(json);
        lastActivity = EventStorage::Event::createFromJson(json::toObject(json.value(lastActivityKey)));
        // Counts are unsigned 32-bit numbers; the low bits of a wider one are kept.
        unreadCount = uint(quint64(json::toInt64(json.value(unreadCountKey))));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = GroupChatPrivate::toJson();
        json.insert(lastActivityKey, lastActivity.toJson());
        // A double holds every 32-bit count exactly, whereas an int would turn counts above
        // 2147483647 negative.
        json.insert(unreadCountKey, double(unreadCount));
        return json;
    }

    // The copy constructor takes the inherited group fields along, so a new member here is cloned
    // without further code.
    SharedDataPrivate* clone() const override { return new ConversationPrivate(*this); }

    EventStorage::Event lastActivity;
    uint unreadCount = 0;
};

} // namespace

Conversation::Conversation(const QString& jid)
    : SharedData(new ConversationPrivate(userJid(jid)))
{
}

Conversation::Conversation(const nuvv::IConversation* engineConversation)
    : SharedData(new ConversationPrivate(QString()))
{
    // A null conversation keeps the empty JID and the zero count set up above.
    if (!engineConversation)
        return;
    // The private object was made in the initializer just above, so it is written directly rather
    // than through writable().
    auto* d = static_cast<ConversationPrivate*>(d_ptr);
    d->readEngineGroup(engineConversation);
    d->lastActivity = EventStorage::Event::createFromHistoryItem(engineConversation->lastItem());
    d->unreadCount = uint(engineConversation->unreadCount());
}

QString Conversation::jid() const { return d_func<ConversationPrivate>()->jid; }
QString Conversation::name() const { return d_func<ConversationPrivate>()->name; }
QList<Participant> Conversation::participants() const { return d_func<ConversationPrivate>()->participants; }
int Conversation::participantCount() const { return d_func<ConversationPrivate>()->participants.size(); }
bool Conversation::hasNoParticipants() const { return d_func<ConversationPrivate>()->participants.isEmpty(); }

bool Conversation::hasParticipant(const QString& jid) const
{
    for (const Participant& participant : d_func<ConversationPrivate>()->participants) {
        if (participant.id() == jid)
            return true;
    }
    return false;
}

Participant Conversation::owner() const { return d_func<ConversationPrivate>()->owner; }
EventStorage::Event Conversation::lastActivity() const { return d_func<ConversationPrivate>()->lastActivity; }

void Conversation::setLastActivity(const EventStorage::Event& event)
{
    writable<ConversationPrivate>()->lastActivity = event;
}

uint Conversation::unreadCount() const { return d_func<ConversationPrivate>()->unreadCount; }
void Conversation::setUnreadCount(uint count) { setField(&ConversationPrivate::unreadCount, count); }

} // namespace talk

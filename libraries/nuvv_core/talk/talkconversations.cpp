/*
 * Keeps the caches of conversations, of conversation infos asked for one by one, and of rooms, and
 * turns engine callbacks into cache changes followed by signals. A callback converts the engine
 * object to a value first, changes the caches through writeCaches, and emits afterwards, so
 * listeners find the new state. Public getters copy under m_cacheLock, because threads other than
 * the GUI thread may call them. Versions from the service decide whether several of the callbacks
 * still count, with separate counters for conversations and rooms. The unread total joins the
 * service's count with the marks of conversations that are unread only through events shown here.
 */
#include "talk/talk.h"

#include "talk/mediaengine.h"

#include "storage/request.h"
#include "talk/engineconversions.h"
#include "talk/enginetext.h"
#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "util/logging.h"

#include "nuvv/iconversation.h"
#include "nuvv/idatetime.h"
#include "nuvv/ijid.h"
#include "nuvv/ilist.h"
#include "nuvv/iobjectfactory.h"
#include "nuvv/iroom.h"
#include "nuvv/italk.h"

#include <QReadLocker>
#include <QThread>
#include <QTimer>

// The user's conversations and group rooms as the engine reports them, and the
// changes the user makes to groups.
namespace talk {

// Answers at once with the best the caches hold: the listed conversation, else the info received
// for it, else a bare one carrying just the jid. For a bare group the GUI thread also asks the
// engine, and the answer arrives later through onConversationInfoReceived, so a caller that needs
// the participants has to wait for conversationInfoReceived.
Conversation Talk::conversation(const QString& jid) const
{
    const auto isBare = [](const Conversation& c) { return c.hasNoParticipants() && !c.lastActivity().isValid(); };
    Conversation found;
    {
        QReadLocker locker(&m_cacheLock);
        found = m_conversations.value(jid, Conversation(jid));
        if (isBare(found) && m_conversationInfos.contains(jid))
            found = m_conversationInfos.value(jid);
    }
    // Other threads answer from the caches only: the engine is the GUI thread's.
    if (QThread::currentThread() != thread())
        return found;
    if (isBare(found) && isLoggedIn() && !isOffline() && isConferenceJid(jid))
        m_engine->requestConversationInfo(engineOwned(toEngineJid(m_engine->factory(), jid)).get());
    return found;
}

// The returned hash shares its data with the cache until one of them changes, so a caller can
// iterate over it without holding the lock and sees a snapshot.
QHash<QString, Conversation> Talk::conversations() const
{
    QReadLocker locker(&m_cacheLock);
    return m_conversations;
}

QHash<QString, Conversation> Talk::conversationInfos() const
{
    QReadLocker locker(&m_cacheLock);
    return m_conversationInfos;
}

QHash<QString, Room> Talk::rooms() const
{
    QReadLocker locker(&m_cacheLock);
    return m_rooms;
}

// The two parts do not overlap for long: withShownEvents takes a conversation out of m_unreadShown
// once the service reports it unread. With 3 counted by the service and 2 marked here, the total
// is 5.
quint64 Talk::unreadConversationsCount() const
{
    return m_unreadConversationsCount + quint64(m_unreadShown.size());
}

void Talk::setUnreadShown(const QString& conversationId, bool unread)
{
    // Setting a mark that is already set, or clearing one that is absent, emits nothing.
    if (unread == m_unreadShown.contains(conversationId))
        return;
    if (unread)
        m_unreadShown.insert(conversationId);
    else
        m_unreadShown.remove(conversationId);
    emit unreadConversationsCountChanged(unreadConversationsCount());
}

// Returns the id under which the answer will come, or an empty string when there is no engine to
// ask, neither logged in nor offline. The fetch is registered before the engine is called, since
// onConversationsReceived ignores ids it does not find in m_fetches.
QString Talk::fetchConversations(const EventStorage::Request& request)
{
    if (!isLoggedInOrOffline())
        return QString();
    Fetch list;
    list.conversationList = true;
    const QString id = addFetch(list);
    qCDebug(lcCore) << "fetch" << id << "of conversations from" << request.from << "to" << request.to << "limit"
                    << request.limit;
    nuvv::IObjectFactory* factory = m_engine->factory();
    m_engine->fetchConversations(engineOwned(toEngineDateTime(factory, request.from)).get(),
                                 engineOwned(toEngineDateTime(factory, request.to)).get(), request.limit, 0, 0,
                                 id.toUtf8().constData());
    return id;
}

QString Talk::fetchConversations()
{
    return fetchConversations(EventStorage::Request());
}

void Talk::updateConversation(const Conversation& conversation)
{
    // While a private session is active its conversation stays out of the cache, and listeners
    // learn of it through the signal alone.
    if (!privateSession(conversation.jid()).isActive())
        writeCaches([&] { m_conversations.insert(conversation.jid(), conversation); });
    emit conversationUpdated(conversation);
}

// The service knows nothing of the shown events: its word on a conversation keeps the
// newest of them, and their unread mark until the service counts the conversation as
// unread itself.
Conversation Talk::withShownEvents(Conversation conversation)
{
    conversation = withoutBlockedAttention(conversation);
    // An item whose deletion the service has not taken yet is not shown as the last.
    const EventStorage::Event last = conversation.lastActivity();
    conversation.setLastActivity(
        m_pendingDeletions.event(conversation.jid(), last.id()).isValid() ? EventStorage::Event() : asSeenHere(last));
    const QString jid = conversation.jid();
    const QList<EventStorage::Event> shown = m_shownEvents.value(jid);
    // At equal times the service's item stays; the shown one wins only when it is strictly later.
    if (!shown.isEmpty() && shown.constLast().timestamp() > conversation.lastActivity().timestamp())
        conversation.setLastActivity(shown.constLast());
    if (m_unreadShown.contains(jid)) {
        // A marked conversation the service counts as 0 is told with 1 unread. If the service says
        // 3, the 3 stands and the mark goes, so the total does not count it twice.
        if (conversation.unreadCount() == 0)
            conversation.setUnreadCount(1);
        else
            setUnreadShown(jid, false);
    }
    return conversation;
}

// An answer to a fetch that no longer waits (the connection went meanwhile) changes nothing.
void Talk::onConversationsReceived(const char* requestId, const nuvv::IList* list, uint64_t version)
{
    const QString id = QString::fromUtf8(requestId ? requestId : "");
    const auto fetch = m_fetches.constFind(id);
    if (fetch == m_fetches.cend() || !fetch->conversationList)
        return;
    // Erased before any signal, so a second answer with the same id finds nothing and is dropped.
    m_fetches.erase(fetch);
    EventStorage::FetchEnd end;
    if (!list) {
        emit fetchFinished(QString(), id, end);
        return;
    }
    const quint64 oldVersion = m_conversationsVersion;
    m_conversationsVersion = version;
    // Converted before the write begins, because withShownEvents can emit
    // unreadConversationsCountChanged, whose listeners may read the caches.
    QList<Conversation> received;
    for (int i = 0; i < list->count(); ++i) {
        received.append(withShownEvents(Conversation(nuvv::listItem<const nuvv::IConversation>(list, i))));
    }
    // The page is merged in: cached conversations that it does not name stay.
    writeCaches([&] {
        for (const Conversation& conversation : qAsConst(received))
            m_conversations.insert(conversation.jid(), conversation);
    });
    // The flag says that the list changed since a version already known: from 0 to 7 it is false,
    // from 7 to 7 false, from 7 to 9 true.
    emit fetchedConversationsReceived(received, oldVersion != 0 && oldVersion != version, id);
    end.kind = EventStorage::FetchEnd::More;
    emit fetchFinished(QString(), id, end);
}

void Talk::onConversationCreatedOrRemoved(const nuvv::IConversation* engineConversation, bool created,
                                          const nuvv::IJid* jid, uint64_t version)
{
    if (!takeVersion(m_conversationsVersion, version))
        return;
    const Conversation conversation = withShownEvents(Conversation(engineConversation));
    if (created) {
        updateConversation(conversation);
    } else {
        setUnreadShown(conversation.jid(), false);
        writeCaches([&] { m_conversations.remove(conversation.jid()); });
        emit conversationRemoved(conversation);
    }
    const QString pendingJid = userJid(fullJid(jid));
    if (created)
        dropKeptCreation(conversation.jid());
    // The rest concerns groups this device is creating, which are known by a service jid until the
    // real one arrives. take() removes the entry, so each creation is completed once.
    if (!isServiceJid(pendingJid) || !m_pendingCreations.contains(pendingJid))
        return;
    const PendingCreation pending = m_pendingCreations.take(pendingJid);
    if (m_mediaEngine) {
        m_mediaEngine->updatedConferenceJid(conversation.jid(), pending.jid, pending.flag);
        // The call moves from the placeholder's participants to those of the real conversation.
        // The local variable hides the method of the same name, hence this->.
        m_mediaEngine->updateCallParticipants(this->conversation(pending.jid), conversation);
    }
    if (created)
        emit conversationCreated(conversation.jid());
}

void Talk::onConversationRenamed(const nuvv::IConversation* engineConversation, uint64_t version)
{
    m_conversationsVersion = version;
    const Conversation conversation = withoutBlockedAttention(Conversation(engineConversation));
    // Read before updateConversation overwrites the cached entry; afterwards the names would be
    // equal and the rename would go untold.
    const QString oldName = m_conversations.value(conversation.jid()).name();
    updateConversation(conversation);
    if (oldName != conversation.name())
        emit conversationRenamed(conversation);
}

void Talk::onConversationParticipantsChanged(const nuvv::IConversation* engineConversation, uint64_t version)
{
    if (!takeVersion(m_conversationsVersion, version))
        return;
    const Conversation conversation = withoutBlockedAttention(Conversation(engineConversation));
    // Taken before the update, so that listeners can compare both participant lists.
    const Conversation old = m_conversations.value(conversation.jid());
    updateConversation(conversation);
    emit conversationParticipantsChanged(old, conversation);
}

void Talk::onConversationInfoReceived(const nuvv::IConversation* engineConversation)
{
    const Conversation conversation(engineConversation);
    // Listeners hear of it only after the engine's handler has returned.
    QTimer::singleShot(0, this, [this, conversation] {
        settleKeptCreation(conversation);
        // Kept apart from m_conversations, so a group that was merely looked up does not appear in
        // conversations().
        writeCaches([&] { m_conversationInfos.insert(conversation.jid(), conversation); });
        emit conversationInfoReceived(conversation);
    });
}

// Clears the unread counts of conversations whose last activity is not after the given time: read
// up to 12:00, one last active at 12:00 is cleared and one at 12:01 stays unread.
void Talk::onConversationUpdated(const nuvv::IDateTime* time, uint64_t number)
{
    if (number == m_conversationsVersion)
        return;
    m_unreadConversationsCount = 0;
    const QDateTime readUpTo = fromEngineDateTime(time);
    // Collected during the write and announced after it, once the whole cache is consistent.
    QList<Conversation> read;
    writeCaches([&] {
        for (auto it = m_conversations.begin(); it != m_conversations.end(); ++it) {
            if (it->lastActivity().timestamp() > readUpTo || it->unreadCount() == 0)
                continue;
            it->setUnreadCount(0);
            read.append(*it);
        }
    });
    // Removed directly and not through setUnreadShown, so the new total is announced once and not
    // per conversation.
    for (const Conversation& conversation : qAsConst(read))
        m_unreadShown.remove(conversation.jid());
    emit unreadConversationsCountChanged(unreadConversationsCount());
    for (const Conversation& conversation : qAsConst(read))
        emit conversationUpdated(conversation);
}

void Talk::onUnreadCountChanged(uint64_t count)
{
    m_unreadConversationsCount = count;
    emit unreadConversationsCountChanged(unreadConversationsCount());
}

// The list replaces the whole cache, so rooms it does not name disappear, and a null list counts
// as an empty one.
void Talk::onRoomsReceived(const nuvv::IList* list, uint64_t version)
{
    if (!takeVersion(m_roomsVersion, version))
        return;
    QHash<QString, Room> received;
    for (int i = 0; list && i < list->count(); ++i) {
        const Room room(nuvv::listItem<const nuvv::IRoom>(list, i));
        received.insert(room.jid(), room);
    }
    writeCaches([this, &received] { m_rooms = received; });
    emit roomsListReceived();
}

void Talk::onRoomAddedOrRemoved(const nuvv::IRoom* engineRoom, bool added, uint64_t version)
{
    if (!takeVersion(m_roomsVersion, version))
        return;
    const Room room(engineRoom);
    if (added) {
        writeCaches([this, &room] { m_rooms.insert(room.jid(), room); });
        emit roomAdded(room);
    } else {
        // The signal still carries the room, as listeners can no longer find it in rooms().
        writeCaches([this, &room] { m_rooms.remove(room.jid()); });
        emit roomRemoved(room);
    }
}

void Talk::onRoomUpdated(const nuvv::IRoom* engineRoom, uint64_t version)
{
    if (!takeVersion(m_roomsVersion, version))
        return;
    const Room room(engineRoom);
    // A room not cached yet is added here too, but announced as updated, not as added.
    writeCaches([this, &room] { m_rooms.insert(room.jid(), room); });
    emit roomUpdated(room);
}

} // namespace talk

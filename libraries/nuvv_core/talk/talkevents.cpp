#include "talk/talk.h"

#include "talk/mediaengine.h"

#include "filetransfer/filetransfer.h"
#include "storage/callevent.h"
#include "storage/chatstateevent.h"
#include "storage/cloudfileevent.h"
#include "storage/filetransferevent.h"
#include "storage/geolocationevent.h"
#include "storage/hidemessageevent.h"
#include "storage/messageevent.h"
#include "storage/request.h"
#include "storage/seenevent.h"
#include "storage/sharedcontactevent.h"
#include "storage/stickerevent.h"
#include "talk/engineconversions.h"
#include "talk/enginetext.h"
#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "talk/recordtype.h"
#include "util/logging.h"
#include "util/serviceclock.h"

#include "nuvv/blanktext.h"
#include "nuvv/ichatstate.h"
#include "nuvv/icloudfile.h"
#include "nuvv/igeolocation.h"
#include "nuvv/ihistoryitem.h"
#include "nuvv/ihistoryrequest.h"
#include "nuvv/ijid.h"
#include "nuvv/ilist.h"
#include "nuvv/imessage.h"
#include "nuvv/ionlineitem.h"
#include "nuvv/isharedcontact.h"
#include "nuvv/isticker.h"
#include "nuvv/italk.h"

#include <QTimer>

#include <algorithm>
#include <utility>

// The road of chat events through the engine wrapper: sending with a local echo, live
// items, history, finished calls and transfers, deletion, reading and chat states.
namespace talk {

namespace {

bool holdsEvent(const QList<EventStorage::Event>& events, const QString& id)
{
    return std::any_of(events.cbegin(), events.cend(), [&id](const EventStorage::Event& other) { return other.id() == id; });
}

// An own upload that did not complete: nothing of it is in the cloud, so it is kept in the
// history and never sent.
bool isUnsentUpload(const EventStorage::Event& event)
{
    return event.type() == CloudFileEventRecord && !event.isIncoming()
        && EventStorage::CloudFileEvent(event).status() != FileTransfer::Completed;
}

// The end of a call or of a transfer, or an upload that ended unsent: the service confirms
// no stored event, so it waits only for a connection.
bool isStoredEnd(const EventStorage::Event& event)
{
    return event.type() == CallEventRecord || event.type() == FileTransferEventRecord || isUnsentUpload(event);
}

// An item of another's that would show as an empty bubble or card: a new message of no
// visible text, a cloud file without an address or a name. The service refuses such
// items; one that comes anyway is not shown.
bool showsNothing(const EventStorage::Event& event)
{
    if (!event.isIncoming())
        return false;
    if (event.type() == MessageEventRecord) {
        const EventStorage::MessageEvent message(event);
        return !message.wasModified() && nuvv::isBlankText(message.body());
    }
    if (event.type() == CloudFileEventRecord) {
        const EventStorage::CloudFileEvent file(event);
        return file.url().isEmpty() || nuvv::isBlankText(file.name());
    }
    return false;
}

// How a transfer the last run showed under way ended: failed, as nothing of it moves now.
EventStorage::Event endedFailedIfUnderWay(const EventStorage::Event& event)
{
    if (event.type() == FileTransferEventRecord) {
        EventStorage::FileTransferEvent transfer(event);
        if (transfer.status() <= FileTransfer::Transferring)
            transfer.setStatus(FileTransfer::Failed);
        return transfer;
    }
    EventStorage::CloudFileEvent upload(event);
    if (upload.status() <= FileTransfer::Transferring)
        upload.setStatus(FileTransfer::Failed);
    return upload;
}

} // namespace

void Talk::sendEvent(const EventStorage::Event& sentEvent)
{
    const EventStorage::PrivateSessionEvent session = privateSession(sentEvent.conversationId());
    if (session.isStarting())
        return;
    const EventStorage::Event event = madeNow(sentEvent);
    // Sent again, a refused event is no longer only shown.
    takeShownEvent(event);
    // An event the engine sends waits for the service's confirmation, kept across a
    // restart outside private sessions, whose messages are stored nowhere; while the
    // engine is offline it waits for the connection. One the engine cannot send now or
    // after reconnecting offers a resend.
    const bool waits = isSentByEngine(event.type())
        && (isLoggedIn() || (isOffline() && !session.hasSession()));
    EventStorage::Event echo = event;
    if (!waits && !isLoggedIn())
        echo.setDeliveryStatus(EventStorage::Event::NotDelivered);
    emit eventsInserted(event.conversationId(), {echo});
    if (!waits)
        return;
    m_outbox.put(event, !session.hasSession(), nextChangeOrder());
    if (isLoggedIn())
        postToEngine(event);
}

// A version carries the moment the user made it, every time it goes out: the service keeps
// the newest made, whatever order versions of several devices arrive in.
EventStorage::Event Talk::madeNow(const EventStorage::Event& event)
{
    if (event.type() != MessageEventRecord || !event.wasModified())
        return event;
    EventStorage::MessageEvent version(event);
    version.setModifiedTime(ServiceClock::nowUtc());
    return version;
}

bool Talk::isSentByEngine(int type)
{
    switch (type) {
    case MessageEventRecord:
    case SharedContactEventRecord:
    case GeoLocationEventRecord:
    case StickerEventRecord:
    case CloudFileEventRecord:
        return true;
    default:
        return false;
    }
}

void Talk::postToEngine(const EventStorage::Event& event)
{
    nuvv::IObjectFactory* factory = m_engine->factory();
    switch (event.type()) {
    case MessageEventRecord:
        m_engine->sendMessage(engineOwned(toEngineMessage(factory, EventStorage::MessageEvent(event))).get());
        break;
    case SharedContactEventRecord:
        m_engine->sendSharedContact(
            engineOwned(toEngineSharedContact(factory, EventStorage::SharedContactEvent(event))).get());
        break;
    case GeoLocationEventRecord:
        m_engine->sendGeoLocation(engineOwned(toEngineGeoLocation(factory, EventStorage::GeoLocationEvent(event))).get());
        break;
    case StickerEventRecord:
        m_engine->sendSticker(engineOwned(toEngineSticker(factory, EventStorage::StickerEvent(event))).get());
        break;
    case CloudFileEventRecord:
        if (!isUnsentUpload(event)) {
            m_engine->sendCloudFile(engineOwned(toEngineCloudFile(factory, EventStorage::CloudFileEvent(event))).get());
            break;
        }
        Q_FALLTHROUGH();
    // Kept by the service now, a transfer's end no longer needs showing.
    case CallEventRecord:
    case FileTransferEventRecord:
        storeInEngine(event);
        m_outbox.take(event.conversationId(), event.id());
        takeShownEvent(event);
        break;
    case HideMessageEventRecord: {
        // A reference without an id: the whole history up to its time. What the user sent to
        // the chat before she chose it and the service has not confirmed goes too, by id,
        // whenever the service takes it.
        EventStorage::Event upTo = event;
        upTo.setId(QString());
        QList<EventStorage::Event> references{upTo};
        for (const Outbox::Waiting& sent : m_outbox.waiting()) {
            if (sent.event.conversationId() != event.conversationId())
                continue;
            if (sent.event.id() == event.id())
                break;
            if (isSentByEngine(sent.event.type()))
                references.append(sent.event);
        }
        m_engine->deleteEvents(engineOwned(toEngineJid(factory, event.conversationId())).get(),
                               engineOwned(toEngineEventReferences(factory, references)).get());
        break;
    }
    default:
        break;
    }
}

// Sent events of private sessions cannot wait for another connection: they are not
// delivered.
void Talk::dropUnkeptOutbox()
{
    for (const EventStorage::Event& event : m_outbox.takeUnkept())
        emit eventNotDelivered(event.conversationId(), event.id());
}

void Talk::storeEvent(const EventStorage::Event& event)
{
    if (!isLoggedInOrOffline() || !event.isStorable())
        return;
    if (event.type() == CallEventRecord && EventStorage::CallEvent(event).wasCallRemotelyAnswered())
        m_callsAnsweredElsewhere.put(event, !privateSession(event.conversationId()).hasSession());
    const QString conversationId = event.conversationId();
    const bool wasShown = takeShownEvent(event);
    const auto deleted = m_deletedHistories.constFind(conversationId);
    if (deleted != m_deletedHistories.cend() && event.timestamp() <= *deleted)
        return;
    if (!privateSession(conversationId).hasSession()) {
        // Offline, the end of a call or a transfer (most often one the lost connection
        // ended) waits for the connection, also across a restart; a transfer's chat shows
        // its end meanwhile.
        if (isLoggedIn()) {
            storeInEngine(event);
        } else if (isStoredEnd(event)) {
            m_outbox.put(event, true, nextChangeOrder());
            if (event.type() != CallEventRecord)
                keepShownEvent(event);
        }
    }
    emit eventsInserted(conversationId, {event});
    // A first call with someone opens the conversation, so that the lists show the call at
    // once; a transfer that the list shows by its offer shows how it ended. A call that ends
    // after newer items leaves the row at the newest.
    Conversation conversation = m_conversations.value(conversationId, Conversation(conversationId));
    const EventStorage::Event shown = conversation.lastActivity();
    const bool showsIt = shown.id() == event.id();
    const bool isNewest = !shown.isValid() || event.timestamp() >= shown.timestamp();
    if ((event.type() == CallEventRecord && !conversationId.isEmpty() && (showsIt || isNewest))
        || (wasShown && showsIt)) {
        conversation.setLastActivity(event);
        updateConversation(conversation);
    }
}

void Talk::storeInEngine(const EventStorage::Event& event)
{
    nuvv::IObjectFactory* factory = m_engine->factory();
    const auto conversation = engineOwned(toEngineJid(factory, event.conversationId()));
    const auto author = engineOwned(toEngineJid(factory, event.authorId()));
    const QByteArray data = event.toBinaryData();
    m_engine->storeHistoryEvent(conversation.get(), author.get(), cleanUtf8(event.id()).constData(), 0,
                                data.constData(), std::size_t(data.size()));
}

void Talk::showEvent(const EventStorage::Event& event)
{
    const QString conversationId = event.conversationId();
    const bool fresh = !holdsEvent(m_shownEvents.value(conversationId), event.id());
    keepShownEvent(event);
    emit eventsInserted(conversationId, {event});
    // Listeners may call the engine, whose handler this may be: they hear of the
    // conversation after it has returned, while the event is still shown.
    if (fresh)
        QTimer::singleShot(0, this, [this, event] { moveConversationTo(event); });
}

// The service hears nothing of a shown event: the conversation moves to it, as for a
// live item.
void Talk::moveConversationTo(const EventStorage::Event& event)
{
    const QString conversationId = event.conversationId();
    if (!holdsEvent(m_shownEvents.value(conversationId), event.id()))
        return;
    Conversation conversation = m_conversations.value(conversationId, Conversation(conversationId));
    conversation.setLastActivity(event);
    if (!event.isIncoming()) {
        updateConversation(conversation);
        return;
    }
    const uint unread = conversation.unreadCount();
    conversation.setUnreadCount(unread + 1);
    // Counted before it is told: the chat that shows it reads it as it hears of it.
    if (unread == 0)
        setUnreadShown(conversationId, true);
    updateConversation(conversation);
}

void Talk::withdrawEvent(const EventStorage::Event& event)
{
    if (takeShownEvent(event))
        emit eventsDeleted(event.conversationId(), {event});
}

QList<EventStorage::Event> Talk::shownEvents(const QString& conversationId) const
{
    return m_shownEvents.value(conversationId);
}

void Talk::keepShownEvent(const EventStorage::Event& event)
{
    QList<EventStorage::Event>& shown = m_shownEvents[event.conversationId()];
    const auto same = std::find_if(shown.begin(), shown.end(),
                                   [&event](const EventStorage::Event& other) { return other.id() == event.id(); });
    if (same == shown.end())
        shown.append(event);
    else
        *same = event;
    if (!privateSession(event.conversationId()).hasSession())
        m_keptShown.put(event, true);
}

// Opened with the account's outbox. What is kept but not shown by this process was left
// by an earlier one: a transfer it showed under way has ended there without an end of
// its own; one that had ended keeps how. A refused edit that an earlier version kept as
// not delivered changed nothing: it goes.
void Talk::restoreShownEvents()
{
    for (const EventStorage::Event& event : m_keptShown.events()) {
        if (holdsEvent(m_shownEvents.value(event.conversationId()), event.id()))
            continue;
        if (event.wasModified() && event.deliveryStatus() == EventStorage::Event::NotDelivered) {
            m_keptShown.take(event.conversationId(), event.id());
            continue;
        }
        keepShownEvent(event);
        if (event.type() == FileTransferEventRecord || isUnsentUpload(event))
            storeEvent(endedFailedIfUnderWay(event));
    }
}

bool Talk::takeShownEvent(const EventStorage::Event& event)
{
    m_keptShown.take(event.conversationId(), event.id());
    const auto shown = m_shownEvents.find(event.conversationId());
    if (shown == m_shownEvents.end())
        return false;
    const auto removed = std::remove_if(shown->begin(), shown->end(),
                                        [&event](const EventStorage::Event& other) { return other.id() == event.id(); });
    const bool found = removed != shown->end();
    shown->erase(removed, shown->end());
    if (shown->isEmpty())
        m_shownEvents.erase(shown);
    return found;
}

QString Talk::fetchEvents(const EventStorage::Request& request)
{
    if (!isLoggedInOrOffline())
        return QString();
    const QString id = addFetch({request.conversationId, QDateTime()});
    qCDebug(lcCore) << "fetch" << id << "of" << request.conversationId << "from" << request.from << "to"
                    << request.to << "limit" << request.limit;
    m_engine->fetchEvents(engineOwned(toEngineHistoryRequest(m_engine->factory(), request, id)).get());
    return id;
}

QString Talk::fetchEvents(const QString& conversationId)
{
    if (privateSession(conversationId).hasSession())
        return QString();
    return fetchEvents(EventStorage::Request(conversationId));
}

void Talk::deleteEvents(const QString& conversationId, const QList<EventStorage::Event>& events)
{
    if (events.isEmpty()) {
        deleteHistory(conversationId);
        return;
    }
    // The service holds no copy of a refused event: it goes here. The others go at once
    // and wait for the service.
    QList<EventStorage::Event> refused;
    QList<EventStorage::Event> pending;
    for (const EventStorage::Event& event : events) {
        if (isSentByEngine(event.type()) && takeShownEvent(event))
            refused.append(event);
        else
            pending.append(event);
    }
    if (!refused.isEmpty())
        emit eventsDeleted(conversationId, refused);
    if (pending.isEmpty())
        return;
    m_pendingDeletions.put(pending, !privateSession(conversationId).hasSession(), nextChangeOrder());
    forgetLastActivity(conversationId, pending);
    emit eventsDeleted(conversationId, pending);
    sendDeletions(conversationId, pending);
}

// A conversation told later (read, renamed) does not bring a deleted item back as its last.
void Talk::forgetLastActivity(const QString& conversationId, const QList<EventStorage::Event>& deleted)
{
    const auto cached = m_conversations.constFind(conversationId);
    if (cached == m_conversations.cend() || !holdsEvent(deleted, cached->lastActivity().id()))
        return;
    writeCaches([&] { m_conversations[conversationId].setLastActivity(EventStorage::Event()); });
}

void Talk::sendDeletions(const QString& conversationId, const QList<EventStorage::Event>& events)
{
    if (!isLoggedIn())
        return;
    nuvv::IObjectFactory* factory = m_engine->factory();
    m_engine->deleteEvents(engineOwned(toEngineJid(factory, conversationId)).get(),
                           engineOwned(toEngineEventReferences(factory, events)).get());
}

// The deletion covers what the chat held when the user chose it: everything up to its
// newest item, by the service's time, and what she sent before it (postToEngine). It
// waits in the outbox as that marker until the engine confirms it, the same when sent
// again: a connection that stalls or drops, or a restart, does not bring the history
// back, and what reached the service later stays.
void Talk::deleteHistory(const QString& conversationId)
{
    if (!isLoggedInOrOffline() || conversationId.isEmpty())
        return;
    const Conversation conversation = m_conversations.value(conversationId, Conversation(conversationId));
    const QDateTime newest = conversation.lastActivity().timestamp();
    const QDateTime upTo = newest.isValid() ? newest : ServiceClock::nowUtc();
    // What this device showed goes too: a transfer under way that ends later is not kept.
    QDateTime shownUpTo = upTo;
    for (const EventStorage::Event& shown : shownEvents(conversationId)) {
        shownUpTo = std::max(shownUpTo, shown.timestamp());
        withdrawEvent(shown);
    }
    m_deletedHistories.insert(conversationId, shownUpTo);
    setUnreadShown(conversationId, false);
    EventStorage::HideMessageEvent deletion(conversationId, nullptr);
    deletion.setId(historyDeletionId(conversationId));
    deletion.setTimestamp(upTo);
    // A deletion made again goes after what was sent since the first.
    m_outbox.take(conversationId, deletion.id());
    m_outbox.put(deletion, true, nextChangeOrder());
    // A group stays listed; a one-to-one chat leaves the list at once.
    if (!isConferenceJid(conversationId) && m_conversations.contains(conversationId)) {
        writeCaches([&] { m_conversations.remove(conversationId); });
        emit conversationRemoved(conversation);
    }
    if (isLoggedIn())
        postToEngine(deletion);
}

QString Talk::historyDeletionId(const QString& conversationId)
{
    return QLatin1String("history-deletion:") + conversationId;
}

void Talk::markConversationRead(const QString& conversationId)
{
    if (!isLoggedIn())
        return;
    if (conversationId.isEmpty()) {
        for (const QString& unread : QSet<QString>(m_unreadShown))
            setUnreadShown(unread, false);
        m_engine->markConversationRead(nullptr);
        return;
    }
    setUnreadShown(conversationId, false);
    const uint unread = m_conversations.value(conversationId, Conversation(conversationId)).unreadCount();
    const EventStorage::PrivateSessionEvent session = privateSession(conversationId);
    if (session.hasSession()) {
        if (!session.isActive() || !session.isOnThisDevice())
            return;
        Conversation conversation(conversationId);
        conversation.setUnreadCount(0);
        updateConversation(conversation);
    } else if (unread == 0) {
        return;
    } else {
        // The engine tells the account's other sessions; this one's row clears now.
        Conversation conversation = m_conversations.value(conversationId);
        conversation.setUnreadCount(0);
        updateConversation(conversation);
    }
    m_engine->markConversationRead(engineOwned(toEngineJid(m_engine->factory(), conversationId)).get());
}

void Talk::sendChatState(const EventStorage::ChatStateEvent& event)
{
    restartInactivityTimerIfActive(event.conversationId());
    if (!isLoggedIn())
        return;
    m_engine->sendChatState(engineOwned(toEngineChatState(m_engine->factory(), event)).get());
}

void Talk::sendScreenshotNotification(const QString& jid)
{
    if (isLoggedIn())
        m_engine->sendScreenshotNotification(engineOwned(toEngineJid(m_engine->factory(), jid)).get());
}

void Talk::onOnlineItemReceived(const nuvv::IOnlineItem* item)
{
    EventStorage::Event event = EventStorage::Event::createFromOnlineItem(item);
    if (showsNothing(event)) {
        qCWarning(lcCore) << "Not shown: item" << event.id() << "of" << event.authorId() << "shows nothing";
        return;
    }
    const QString conversationId = event.conversationId();
    const EventStorage::PrivateSessionEvent session = privateSession(conversationId);
    if (session.isStarting())
        return;
    // The service's copy of what this account sent: it no longer waits, unless a newer
    // version of it does. A hide item, which only this account's deletions bring, answers a
    // deletion of the whole history, and tells that what waited is the service's, hidden
    // from this account: nothing of it shows again.
    if (event.isOutgoing() && !settleOutboxWith(event))
        return;
    if (event.type() == HideMessageEventRecord) {
        m_outbox.take(conversationId, historyDeletionId(conversationId));
        QStringList hiddenIds;
        for (const EventStorage::Event& hidden : EventStorage::HideMessageEvent::viewOf(event).hiddenEvents()) {
            hiddenIds.append(hidden.id());
            takeShownEvent(hidden);
        }
        m_pendingDeletions.take(conversationId, hiddenIds);
        m_outbox.take(conversationId, hiddenIds);
    }
    switch (event.type()) {
    case SeenEventRecord:
        emit seenReceived(EventStorage::SeenEvent(event));
        return;
    case HideMessageEventRecord:
        emit eventsDeleted(conversationId, EventStorage::HideMessageEvent::viewOf(event).hiddenEvents());
        return;
    case ChatStateEventRecord:
        emit chatStateMessageReceived(EventStorage::ChatStateEvent(event));
        return;
    case CallEventRecord: {
        // A blocked member's group call rings nobody here and leaves no item.
        if (isFromBlockedMember(event))
            return;
        // Its stored data make it the call's end, not a call that starts.
        if (item->customData() && *item->customData()) {
            showCallEndFromService(EventStorage::Event::createFromHistoryItem(item));
            return;
        }
        // Live, the call runs now: a row that read declined shows it running once the user joins.
        EventStorage::CallEvent start(event);
        start.setRunsNow(true);
        event = start;
        // The account is in the call again, here or on another device: what this device kept
        // of an answer elsewhere gives way to the end of the account's own time in it.
        m_callsAnsweredElsewhere.take(conversationId, start.id());
        if (m_mediaEngine)
            m_mediaEngine->addCallStartEvent(start);
        break;
    }
    default:
        break;
    }
    // Conversations with a session active here are not listed by the engine.
    if (session.isActive() && session.isOnThisDevice()) {
        Conversation conversation(conversationId);
        conversation.setLastActivity(event);
        conversation.setUnreadCount(event.isIncoming() ? 1 : 0);
        updateConversation(conversation);
    }
    restartInactivityTimerIfActive(conversationId);
    emit eventsInserted(conversationId, {event});
}

EventStorage::Event Talk::newerWaitingVersion(const QString& conversationId, const EventStorage::Event& copy) const
{
    const EventStorage::Event waiting = m_outbox.event(conversationId, copy.id());
    if (!waiting.isValid() || waiting.type() != MessageEventRecord || copy.type() != MessageEventRecord
        || !waiting.wasModified())
        return EventStorage::Event();
    const bool newer = nuvv::standsOver(waiting.version(), copy.version()) && waiting.version() != copy.version();
    return newer ? waiting : EventStorage::Event();
}

// A version made here after the one that came waits on. One made elsewhere after the
// version that waited stands: the user hears once that hers was not made.
bool Talk::settleOutboxWith(const EventStorage::Event& copy)
{
    if (newerWaitingVersion(copy.conversationId(), copy).isValid())
        return false;
    const EventStorage::Event waiting = m_outbox.event(copy.conversationId(), copy.id());
    m_outbox.take(copy.conversationId(), copy.id());
    if (!waiting.wasModified() || waiting.type() != MessageEventRecord || copy.type() != MessageEventRecord)
        return true;
    const EventStorage::MessageEvent mine(waiting);
    const EventStorage::MessageEvent held(copy);
    if (!nuvv::standsOver(waiting.version(), copy.version())
        && (held.body() != mine.body() || held.htmlBody() != mine.htmlBody()))
        emit versionNotMade(copy.conversationId(), waiting, true);
    return true;
}

void Talk::showCallEndFromService(const EventStorage::Event& end)
{
    if (m_callsAnsweredElsewhere.event(end.conversationId(), end.id()).isValid()
        || EventStorage::CallEvent(end).hangupReason() < 0)
        return;
    emit eventsInserted(end.conversationId(), {end});
}

EventStorage::Event Talk::asSeenHere(const EventStorage::Event& event) const
{
    if (event.type() != CallEventRecord)
        return event;
    const EventStorage::Event own = m_callsAnsweredElsewhere.event(event.conversationId(), event.id());
    return own.isValid() ? own : event;
}

// The refused event stays in the sender's chat, marked, after the chat is left and
// after restarts, as the service keeps no copy of it. A refused edit or deletion for all
// changed nothing the service holds: it is dropped, and the user hears of it once.
void Talk::onItemRefused(const nuvv::IJid* conversation, const char* id)
{
    const QString eventId = fromEngineText(id);
    // Refused without an item: a request about the conversation, such as making the group.
    if (eventId.isEmpty()) {
        giveUpKeptCreation(bareJid(conversation));
        return;
    }
    const QString conversationId = bareJid(conversation);
    if (refuseGroupChange(conversationId, eventId))
        return;
    // A deletion the service refused: the event is shown again. Its refusal comes id by
    // id; the file loses a chat's all in one write.
    const EventStorage::Event event = m_pendingDeletions.event(conversationId, eventId);
    if (event.isValid()) {
        if (m_refusedDeletions.value(conversationId).contains(eventId))
            return;
        if (m_refusedDeletions.isEmpty()) {
            QTimer::singleShot(0, this, [this] {
                for (auto it = m_refusedDeletions.cbegin(); it != m_refusedDeletions.cend(); ++it)
                    m_pendingDeletions.take(it.key(), it.value().values());
                m_refusedDeletions.clear();
            });
        }
        m_refusedDeletions[conversationId].insert(eventId);
        emit eventsInserted(event.conversationId(), {event});
        emit eventsNotDeleted(event.conversationId(), {event});
        return;
    }
    const EventStorage::Event sent = m_outbox.event(conversationId, eventId);
    m_outbox.take(conversationId, eventId);
    if (sent.isValid() && sent.wasModified()) {
        // Refused whole, most often as no history holds the message any more: the chat
        // drops it, as the service did; a history page shows whatever the service holds. A
        // deletion for everyone of a message nobody holds is what the user asked for.
        emit eventsDeleted(conversationId, {sent});
        if (!sent.isRemoved())
            emit versionNotMade(conversationId, sent, false);
        return;
    }
    // A private session's chat keeps nothing once it ends, refused or not.
    if (sent.isValid() && !privateSession(conversationId).hasSession()) {
        EventStorage::Event refused = sent;
        refused.setDeliveryStatus(EventStorage::Event::NotDelivered);
        keepShownEvent(refused);
    }
    emit eventNotDelivered(conversationId, eventId);
}

// What waits here for the conversation of the page stands in for the service's copy: a
// pending deletion leaves the item out, a newer version replaces it. Another conversation's
// item of the same id is another item.
// An answer to a fetch that no longer waits (the connection went meanwhile) changes nothing.
void Talk::onHistoryReceived(const nuvv::IHistoryRequest* request, const nuvv::IList* items)
{
    const QString requestId = QString::fromUtf8(request && request->id() ? request->id() : "");
    const auto fetch = m_fetches.find(requestId);
    if (fetch == m_fetches.end() || fetch->conversationList)
        return;
    const QString conversationId = fetch->conversationId;
    QList<EventStorage::Event> events;
    for (int i = 0; items && i < items->count(); ++i) {
        const EventStorage::Event event =
            EventStorage::Event::createFromHistoryItem(nuvv::listItem<const nuvv::IHistoryItem>(items, i));
        // What is left out below still moves paging on.
        const QDateTime engineTime = event.engineTime();
        if (engineTime.isValid() && (!fetch->oldest.isValid() || engineTime < fetch->oldest))
            fetch->oldest = engineTime;
        if ((m_pendingDeletions.event(conversationId, event.id()).isValid()
             && !m_refusedDeletions.value(conversationId).contains(event.id()))
            || showsNothing(event))
            continue;
        const EventStorage::Event waiting = newerWaitingVersion(conversationId, event);
        if (waiting.isValid())
            events.append(waiting);
        else if (event.type() != CallEventRecord || !isFromBlockedMember(event))
            events.append(asSeenHere(event));
    }
    if (!events.isEmpty())
        emit fetchedEventsReceived(conversationId, events, requestId);
}

void Talk::onHistoryRequestFinished(const nuvv::IHistoryRequest* request, nuvv::NUVV_HISTORY_END end)
{
    const QString requestId = QString::fromUtf8(request && request->id() ? request->id() : "");
    const auto fetch = m_fetches.constFind(requestId);
    if (fetch == m_fetches.cend() || fetch->conversationList)
        return;
    EventStorage::FetchEnd finished;
    finished.kind = end == nuvv::NUVV_HISTORY_START ? EventStorage::FetchEnd::HistoryStart
        : end == nuvv::NUVV_HISTORY_MORE            ? EventStorage::FetchEnd::More
                                                    : EventStorage::FetchEnd::NotAnswered;
    finished.oldest = fetch->oldest;
    const QString conversationId = fetch->conversationId;
    m_fetches.erase(fetch);
    emit fetchFinished(conversationId, requestId, finished);
}

QString Talk::addFetch(const Fetch& fetch)
{
    const QString id = QStringLiteral("fetch-%1").arg(++m_lastFetch);
    m_fetches.insert(id, fetch);
    return id;
}

void Talk::dropFetches()
{
    const QHash<QString, Fetch> dropped = std::exchange(m_fetches, {});
    for (auto fetch = dropped.cbegin(); fetch != dropped.cend(); ++fetch)
        emit fetchFinished(fetch->conversationId, fetch.key(), EventStorage::FetchEnd());
}

bool Talk::isLoggedInOrOffline() const
{
    return m_engine && (m_engine->isLoggedIn() || m_engine->isOffline());
}

} // namespace talk

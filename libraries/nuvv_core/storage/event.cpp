/*
 * Builds chat events from engine items, from JSON or from a bare type number, and implements the
 * fields and questions they share. A handle passes its questions on to a private part whose class
 * fits the event type, so a base handle still gives the right description. Live items go through
 * onlineEvent first and fall back to itemEvent, which also serves history items; those are then
 * merged with the data stored alongside them. Reading JSON picks the class by the type number
 * before any field is read.
 */
#include "storage/event.h"

#include "clientservices.h"
#include "storage/callevent.h"
#include "storage/chatstateevent.h"
#include "storage/cloudfileevent.h"
#include "storage/conversationchangeevent.h"
#include "storage/conversationiconchangeevent.h"
#include "storage/conversationrenameevent.h"
#include "storage/eventprivate.h"
#include "storage/filetransferevent.h"
#include "storage/friendrequestevent.h"
#include "storage/geolocationevent.h"
#include "storage/hidemessageevent.h"
#include "storage/messageevent.h"
#include "storage/privatescreenshotevent.h"
#include "storage/seenevent.h"
#include "storage/sharedcontactevent.h"
#include "storage/stickerevent.h"
#include "storage/systemmessageevent.h"
#include "storage/unknownevent.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "talk/talk.h"
#include "util/serviceclock.h"
#include "util/logging.h"
#include "util/textsanitizing.h"

#include "nuvv/ionlineitem.h"

#include <QCoreApplication>
#include <QUuid>

namespace EventStorage {

namespace {

using talk::json::typeKey;
using talk::json::idKey;
const QLatin1String conversationIdKey("conversationId");
const QLatin1String authorIdKey("authorId");
using talk::json::timestampKey;
const QLatin1String deliveryStatusKey("deliveryStatus");

// Two hours: 2 * 60 * 60 * 1000 milliseconds.
constexpr qint64 editableForMs = 7200000;

// Registers the types under their full names, which Qt needs to carry them as arguments of queued
// signals or to find them by name.
void registerEventTypes()
{
    qRegisterMetaType<Event>("EventStorage::Event");
    qRegisterMetaType<QList<Event>>("QList<EventStorage::Event>");
    qRegisterMetaType<SeenEvent>("EventStorage::SeenEvent");
    qRegisterMetaType<ChatStateEvent>("EventStorage::ChatStateEvent");
}

// The event classes that the engine's history and live items share, by item type;
// every other type gives the base event.
Event itemEvent(const nuvv::IHistoryItem* item)
{
    // Each return converts a handle class to a plain Event. The type's behaviour survives this
    // because it lives in the private part, not in the handle. The item must not be null; the
    // constructor that calls this checks it.
    switch (item->type()) {
    case talk::MessageEventRecord:
        return MessageEvent(item->message());
    case talk::SharedContactEventRecord:
        return SharedContactEvent(item->sharedContact());
    case talk::FileTransferEventRecord:
        return FileTransferEvent(item->fileShareInfo());
    case talk::CallEventRecord:
        return CallEvent(item);
    case talk::GeoLocationEventRecord:
        return GeoLocationEvent(item->geoLocation());
    case talk::CloudFileEventRecord:
        return CloudFileEvent(item->cloudFile());
    case talk::UnknownEventRecord:
        return UnknownEvent(item);
    case talk::StickerEventRecord:
        return StickerEvent(item->sticker());
    case talk::ConversationChangeEventRecord:
        return ConversationChangeEvent(item->conversationChange());
    case talk::FriendRequestEventRecord:
        return FriendRequestEvent(item->friendRequest());
    case talk::ConversationRenameEventRecord:
        return ConversationRenameEvent(item->conversationRename());
    case talk::ConversationIconChangeEventRecord:
        return ConversationIconChangeEvent(item);
    default:
        return Event();
    }
}

// The classes that only live items make; other types keep the shared class.
Event onlineEvent(const nuvv::IOnlineItem* item)
{
    // These types have no case in itemEvent, so building an Event straight from such an item gives
    // the base event; live items have to come through here.
    switch (item->type()) {
    case talk::ChatStateEventRecord:
        return ChatStateEvent(item->chatState());
    case talk::HideMessageEventRecord:
        return HideMessageEvent(talk::bareJid(item->conversation()), item->hiddenMessages());
    case talk::SeenEventRecord:
        return SeenEvent(item->seen());
    case talk::PrivateScreenshotEventRecord:
        return PrivateScreenshotEvent(item);
    default:
        return Event(item);
    }
}

} // namespace

// Runs the registration when the QCoreApplication is created, so no caller has to do it before
// using the types.
Q_COREAPP_STARTUP_FUNCTION(registerEventTypes)

EventPrivate::EventPrivate(int type, const std::optional<EngineFields>& engine)
    : talk::SharedDataPrivate(type)
{
    // With an engine item both times start out equal. Merging stored data may later move
    // timestamp, while engineTime keeps the engine's value.
    if (engine) {
        id = engine->id;
        conversationId = engine->conversationId;
        authorId = engine->authorId;
        timestamp = engine->timestamp;
        engineTime = engine->timestamp;
    } else {
        // A local event has no conversation yet and an invalid engineTime; whoever creates it sets
        // the conversation.
        id = QUuid::createUuid().toString();
        authorId = ownJid();
        timestamp = ServiceClock::nowUtc();
    }
}

// Replaces the id, author and time the constructor made up. engineTime and isNew are not part of
// the JSON and keep their values.
void EventPrivate::fromJson(const QJsonObject& json)
{
    talk::SharedDataPrivate::fromJson(json);
    id = talk::json::toString(json.value(idKey));
    conversationId = talk::json::toString(json.value(conversationIdKey));
    authorId = talk::json::toString(json.value(authorIdKey));
    timestamp = talk::json::toUtcDateTime(json.value(timestampKey));
    // Settled is the fallback for data without a usable status.
    deliveryStatus = talk::json::toInt(json.value(deliveryStatusKey), Event::Settled);
}

QJsonObject EventPrivate::toJson() const
{
    QJsonObject json = talk::SharedDataPrivate::toJson();
    json.insert(idKey, id);
    json.insert(conversationIdKey, conversationId);
    json.insert(authorIdKey, authorId);
    json.insert(timestampKey, talk::json::fromDateTime(timestamp));
    json.insert(deliveryStatusKey, deliveryStatus);
    return json;
}

void EventPrivate::updateFrom(const talk::SharedData& other)
{
    // The cast yields null for a record that is no chat event, and then nothing changes. The type
    // is not compared here; derived classes do that before calling this body. Id, conversation and
    // author are never taken over.
    const auto* event = dynamic_cast<const EventPrivate*>(talk::SharedData::privateOf(other));
    if (!event || event == this)
        return;
    if (timestamp != event->timestamp)
        timestamp = event->timestamp;
    if (deliveryStatus != event->deliveryStatus)
        deliveryStatus = event->deliveryStatus;
}

talk::SharedDataPrivate* EventPrivate::clone() const
{
    // Right for the base class only: a derived class with fields or a description of its own must
    // override this, or copies made through it lose them.
    return new EventPrivate(*this);
}

bool EventPrivate::wasModified() const
{
    return false;
}

bool EventPrivate::isRemoved() const
{
    return false;
}

QDateTime EventPrivate::versionMadeAt() const
{
    // The defaults describe an item that is neither edited nor removed; event classes that can be
    // either override them.
    return QDateTime();
}

QString EventPrivate::displayText() const
{
    return QString();
}

QStringList EventPrivate::namedJids() const
{
    return {authorId};
}

bool EventPrivate::isOutgoing() const
{
    // The base event also carries the signed-in user as author, so its type has to be excluded.
    // For the others the answer follows whoever is signed in at the time of the call.
    return type != talk::EventRecord && authorId == ownJid();
}

QString EventPrivate::ownJid()
{
    return talk::Talk::signedInJid();
}

QString EventPrivate::isolatedDisplayName(const QString& jid)
{
    return Util::isolatedName(ClientServices::displayName(jid, jid));
}

QString EventPrivate::fillIn(QString text, const QStringList& texts)
{
    // One pass, so that a name holding "%1" is not filled in again.
    QString result;
    // A starting size only; the result grows as longer texts go in.
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Exactly one digit is read, so "%12" means text 1 followed by a literal "2". A "%" at the
        // very end is ordinary text.
        if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            const int index = text.at(i + 1).digitValue();
            // A placeholder without a text stays visible: with one text, "%0 added %1" becomes
            // "Ann added %1".
            if (index < texts.size()) {
                result += texts.at(index);
                // Steps over the digit; the loop's own increment steps over the "%".
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

// Even the base event gets an id, author and time from the private part; its type number is what
// marks it as not valid.
Event::Event()
    : Event(new EventPrivate(talk::EventRecord))
{
}

Event::Event(EventPrivate* d)
    : talk::SharedData(d)
{
}

// Safe to call with null, which itemEvent is not.
Event::Event(const nuvv::IHistoryItem* item)
    : Event(item ? itemEvent(item) : Event())
{
}

// The cast selects the history overload; without it the constructor would delegate to itself. A
// null item stays null and gives the base event.
Event::Event(const nuvv::IOnlineItem* item)
    : Event(static_cast<const nuvv::IHistoryItem*>(item))
{
}

QString Event::id() const { return d_func<EventPrivate>()->id; }
void Event::setId(const QString& id) { setField(&EventPrivate::id, id); }
QString Event::conversationId() const { return d_func<EventPrivate>()->conversationId; }
void Event::setConversationId(const QString& conversationId) { setField(&EventPrivate::conversationId, conversationId); }
QString Event::authorId() const { return d_func<EventPrivate>()->authorId; }
void Event::setAuthorId(const QString& authorId) { setField(&EventPrivate::authorId, authorId); }
QDateTime Event::timestamp() const { return d_func<EventPrivate>()->timestamp; }
void Event::setTimestamp(const QDateTime& timestamp) { setField(&EventPrivate::timestamp, timestamp.toUTC()); }
QDateTime Event::engineTime() const { return d_func<EventPrivate>()->engineTime; }
int Event::deliveryStatus() const { return d_func<EventPrivate>()->deliveryStatus; }
void Event::setDeliveryStatus(int deliveryStatus) { setField(&EventPrivate::deliveryStatus, deliveryStatus); }
bool Event::isNew() const { return d_func<EventPrivate>()->isNew; }

// Called only by the two functions that build events from engine items. The cast holds because the
// constructors accept nothing but an EventPrivate.
void Event::setNew(bool isNew)
{
    static_cast<EventPrivate*>(d_ptr)->isNew = isNew;
}

bool Event::isOutgoing() const
{
    return d_func<EventPrivate>()->isOutgoing();
}

bool Event::isIncoming() const
{
    // The plain opposite, so the base event counts as incoming.
    return !isOutgoing();
}

bool Event::isStorable() const
{
    // A new event type is not stored until it is listed here.
    switch (type()) {
    case talk::FileTransferEventRecord:
    case talk::CallEventRecord:
    case talk::CloudFileEventRecord:
        return true;
    default:
        return false;
    }
}

bool Event::isSystemEvent() const
{
    // Independent of isStorable: a call is both stored and drawn as a notice.
    switch (type()) {
    case talk::ConversationChangeEventRecord:
    case talk::FriendRequestEventRecord:
    case talk::CallEventRecord:
    case talk::ConversationRenameEventRecord:
    case talk::UnknownEventRecord:
    case talk::PrivateScreenshotEventRecord:
    case talk::ConversationIconChangeEventRecord:
    case talk::SystemMessageEventRecord:
        return true;
    default:
        return false;
    }
}

// A message without a valid time has no age to judge by and stays as it is.
bool Event::isEditable() const
{
    // The limit is exclusive: a message aged 7199999 ms can still be edited, one aged 7200000 ms
    // cannot. Age is measured against ServiceClock, the same source that stamps local events.
    const QDateTime time = timestamp();
    return type() == talk::MessageEventRecord && deliveryStatus() == Settled && time.isValid() && isOutgoing()
        && time.msecsTo(ServiceClock::nowUtc()) < editableForMs;
}

bool Event::wasModified() const
{
    return d_func<EventPrivate>()->wasModified();
}

bool Event::isRemoved() const
{
    return d_func<EventPrivate>()->isRemoved();
}

nuvv::ItemVersion Event::version() const
{
    // An edit whose moment is not known still comes after the item as first sent.
    const QDateTime made = d_func<EventPrivate>()->versionMadeAt();
    // For an item that is not removed this gives {false, 0} as first sent, {false, 1} when edited
    // at an unknown moment, and {false, 1700000000000} when edited that many milliseconds after
    // the epoch. A valid moment is used whatever wasModified says.
    return {isRemoved(), made.isValid() ? made.toMSecsSinceEpoch() : wasModified() ? 1 : 0};
}

QString Event::displayText() const
{
    return d_func<EventPrivate>()->displayText();
}

QStringList Event::namedJids() const
{
    return d_func<EventPrivate>()->namedJids();
}

QString Event::authorDisplayName() const
{
    return ClientServices::displayName(authorId(), authorId());
}

// Makes an empty event for fromJson to fill or a caller to complete. Types not listed, among them
// chat states, seen and hide-message events, become an UnknownEvent, whereas itemEvent answers an
// unlisted type with the base event.
Event Event::create(int type)
{
    switch (type) {
    case talk::MessageEventRecord:
        return MessageEvent();
    case talk::SharedContactEventRecord:
        return SharedContactEvent();
    case talk::FileTransferEventRecord:
        return FileTransferEvent();
    case talk::CallEventRecord:
        return CallEvent();
    case talk::GeoLocationEventRecord:
        return GeoLocationEvent();
    case talk::CloudFileEventRecord:
        return CloudFileEvent();
    case talk::StickerEventRecord:
        return StickerEvent();
    case talk::ConversationChangeEventRecord:
        return ConversationChangeEvent();
    case talk::FriendRequestEventRecord:
        return FriendRequestEvent();
    case talk::ConversationRenameEventRecord:
        return ConversationRenameEvent();
    case talk::PrivateScreenshotEventRecord:
        return PrivateScreenshotEvent();
    case talk::ConversationIconChangeEventRecord:
        return ConversationIconChangeEvent();
    case talk::SystemMessageEventRecord:
        return SystemMessageEvent();
    default:
        return UnknownEvent();
    }
}

Event Event::createFromJson(const QJsonObject& json)
{
    // The class has to be settled first, since fromJson is a virtual call that reads the fields of
    // the class it finds.
    Event event = create(talk::json::toInt(json.value(typeKey)));
    if (event.isValid())
        event.fromJson(json);
    return event;
}

Event Event::createFromBinaryData(const QByteArray& data)
{
    return createFromJson(jsonFromBinaryData(data));
}

Event Event::createFromHistoryItem(const nuvv::IHistoryItem* item)
{
    Event event(item);
    // A null item has no stored data and comes back as the base event, so callers check isValid().
    const QByteArray customData = item ? QByteArray(item->customData()) : QByteArray();
    if (!customData.isEmpty()) {
        // Stored data that cannot be read must not reset the item's time.
        const Event stored = createFromBinaryData(customData);
        // Stored data is the author's own record of the item; another author's would
        // rewrite its name, address or local path.
        if (stored.isValid() && stored.authorId() == event.authorId())
            event.updateFrom(stored);
        else if (stored.isValid())
            qCWarning(lcCore) << "Dropped the stored data of item" << event.id() << "written as"
                              << stored.authorId() << "under" << event.authorId();
    }
    // Events start out as new and stored data does not carry the flag, so it is cleared here for
    // whatever was built above.
    event.setNew(false);
    return event;
}

Event Event::createFromOnlineItem(const nuvv::IOnlineItem* item)
{
    // Unlike history items, live ones are not merged with custom data here.
    Event event = item ? onlineEvent(item) : Event();
    event.setNew(true);
    return event;
}

QDebug operator<<(QDebug debug, const Event& event)
{
    // Gives the caller's stream its formatting back on return.
    const QDebugStateSaver saver(debug);
    debug << "\nEventStorage::Event (" << "id:" << event.id() << "timestamp:" << event.timestamp()
          << "authorId" << event.authorId() << "conversationId" << event.conversationId()
          << "status" << event.deliveryStatus() << "type" << event.type() << "isStorable" << event.isStorable()
          << "isIncoming" << event.isIncoming() << ")\n";
    return debug;
}

} // namespace EventStorage

/*
 * Converts chat items between the client's interfaces and the JSON they are stored and sent as.
 * The from functions write an item; historyItem and onlineItem read one through buildItem, which
 * picks the payload by the type number and fills the common head with fillItem. personItem cuts an
 * item down to the fields a person may write. A missing value is written as JSON null and read
 * back as not set, so absent and empty stay distinct for most text fields.
 */
#include "sim/chatitem.h"

#include "nuvv/types.h"
#include "sim/hidemessage.h"
#include "sim/participant.h"
#include "sim/seen.h"
#include "sim/seenby.h"

#include <QHash>
#include <QVector>

#include <limits>

namespace nuvv::sim::chat {

namespace {

// These names serve both directions. The other field names are repeated in the writers, the
// readers and, for what a person writes, in personFields, so a renamed field has to change in all
// of them.
const QLatin1String typeKey("type");
const QLatin1String idKey("id");
const QLatin1String conversationKey("conversation");
const QLatin1String authorKey("author");
const QLatin1String timeKey("time");
const QLatin1String customDataKey("customData");
const QLatin1String hiddenKey("hidden");

// The fields of each kind a person writes, besides the head.
const QHash<int, QVector<QLatin1String>>& personFields()
{
    // Built once on first use. personItem uses the table as its list of allowed kinds too: a type
    // without an entry, such as a file transfer or a rename, is refused.
    static const QHash<int, QVector<QLatin1String>> fields{
        {ITEM_MESSAGE,
         {QLatin1String("body"), QLatin1String("htmlBody"), QLatin1String("modifiedTime"),
          QLatin1String("repliedToId"), QLatin1String("repliedToAuthor"), QLatin1String("repliedToBody")}},
        {ITEM_STICKER,
         {QLatin1String("categoryId"), QLatin1String("stickerId"), QLatin1String("url"),
          QLatin1String("attributes")}},
        {ITEM_CLOUD_FILE,
         {QLatin1String("url"), QLatin1String("thumbnailUrl"), QLatin1String("name"), QLatin1String("mimeType"),
          QLatin1String("hash"), QLatin1String("size"), QLatin1String("width"), QLatin1String("height"),
          QLatin1String("duration")}},
        {ITEM_SHARED_CONTACT, {QLatin1String("contact")}},
        {ITEM_GEO_LOCATION, {QLatin1String("latitude"), QLatin1String("longitude")}},
    };
    return fields;
}

// A null pointer becomes JSON null while an empty string stays a string, which setText later tells
// apart.
QJsonValue text(const char* value)
{
    return value ? QJsonValue(QString::fromUtf8(value)) : QJsonValue();
}

// Writes the full JID, with its resource if it has one; a null or invalid JID becomes JSON null.
QJsonValue jidText(const IJid* jid)
{
    return jid && jid->isValid() ? QJsonValue(QString::fromUtf8(jid->full())) : QJsonValue();
}

// Sets a text field from JSON; a missing value stays absent.
template<class Setter>
void setText(const QJsonValue& value, Setter setter)
{
    // JSON null is not a string either, so it skips the setter. The UTF-8 bytes live only for the
    // call, so the setter has to copy them.
    if (value.isString())
        setter(value.toString().toUtf8().constData());
}

// Fills the head that items and their payloads share. The JID and time are temporaries that die
// with their statements, so the setters must not keep the pointers. Conversation and author are
// skipped when absent, while the time is passed on as null.
template<class T>
void fillItem(T* object, const QJsonObject& item)
{
    setText(item.value(idKey), [object](const char* id) { object->setId(id); });
    if (item.value(conversationKey).isString())
        object->setConversation(jid(item.value(conversationKey).toString()).get());
    if (item.value(authorKey).isString())
        object->setAuthor(jid(item.value(authorKey).toString()).get());
    object->setTime(TimePtr(timeFromJson(item.value(timeKey))).get());
}

// Leaves out author and time, so an item written from a client's object says nothing about who
// sent it or when.
QJsonObject itemHead(int type, const char* id, const IJid* conversation)
{
    return {{typeKey, type}, {idKey, text(id)}, {conversationKey, jidText(conversation)}};
}

Message* message(const QJsonObject& item)
{
    auto* message = new Message;
    fillItem(message, item);
    setText(item.value(QLatin1String("body")), [message](const char* t) { message->setBody(t); });
    setText(item.value(QLatin1String("htmlBody")), [message](const char* t) { message->setHtmlBody(t); });
    // Without a time the setter is not called, matching fromMessage, which writes the field only
    // for a modified message.
    if (auto modified = TimePtr(timeFromJson(item.value(QLatin1String("modifiedTime")))))
        message->setModifiedTime(modified.get());
    // The replied-to id decides whether there is a quote at all. Once it is present, a missing
    // author or body is read as empty text.
    if (item.value(QLatin1String("repliedToId")).isString()) {
        message->setReplyTo(item.value(QLatin1String("repliedToId")).toString().toUtf8().constData(),
                            jid(item.value(QLatin1String("repliedToAuthor")).toString()).get(),
                            item.value(QLatin1String("repliedToBody")).toString().toUtf8().constData());
    }
    return message;
}

Sticker* sticker(const QJsonObject& item)
{
    auto* sticker = new Sticker;
    fillItem(sticker, item);
    sticker->setCategoryId(item.value(QLatin1String("categoryId")).toInt());
    sticker->setStickerId(item.value(QLatin1String("stickerId")).toInt());
    setText(item.value(QLatin1String("url")), [sticker](const char* t) { sticker->setUrl(t); });
    // Attributes are an array of pairs, such as ["lo_width", "120"]. An entry that is too short or
    // of the wrong type gives empty strings instead of failing.
    for (const QJsonValue& entry : item.value(QLatin1String("attributes")).toArray()) {
        const QJsonArray pair = entry.toArray();
        sticker->setCustomData(pair.at(0).toString().toUtf8().constData(), pair.at(1).toString().toUtf8().constData());
    }
    return sticker;
}

// A count a peer wrote as a JSON number: out of range, or no number, is 0 rather than
// whatever a conversion past its type's range would make of it.
template <typename Integer>
Integer countOf(const QJsonValue& value)
{
    const double number = value.toDouble();
    // The largest int64_t rounds up to 2^63 as a double, which no longer fits, so the comparison
    // has to be strict. For example -5 gives 0, 12.9 gives 12 and 2^63 gives 0.
    return number >= 0 && number < double(std::numeric_limits<Integer>::max()) ? Integer(number) : Integer(0);
}

CloudFile* cloudFile(const QJsonObject& item)
{
    auto* file = new CloudFile;
    fillItem(file, item);
    setText(item.value(QLatin1String("url")), [file](const char* t) { file->setUrl(t); });
    setText(item.value(QLatin1String("thumbnailUrl")), [file](const char* t) { file->setThumbnailUrl(t); });
    setText(item.value(QLatin1String("name")), [file](const char* t) { file->setName(t); });
    setText(item.value(QLatin1String("mimeType")), [file](const char* t) { file->setMimeType(t); });
    setText(item.value(QLatin1String("hash")), [file](const char* t) { file->setHash(t); });
    // Size and duration go through countOf, so negative numbers become 0. Width and height use
    // toInt, which gives 0 for fractions and for values beyond an int but lets negative ones
    // through.
    file->setSize(countOf<int64_t>(item.value(QLatin1String("size"))));
    file->setWidth(item.value(QLatin1String("width")).toInt());
    file->setHeight(item.value(QLatin1String("height")).toInt());
    file->setDuration(countOf<int>(item.value(QLatin1String("duration"))));
    return file;
}

// A stored transfer is known by its item alone: name and size live in the client's custom data.
FileShareInfo* fileShareInfo(const QJsonObject& item)
{
    auto* info = new FileShareInfo;
    fillItem(info, item);
    return info;
}

SharedContact* sharedContact(const QJsonObject& item)
{
    auto* contact = new SharedContact;
    fillItem(contact, item);
    contact->setContact(jid(item.value(QLatin1String("contact")).toString()).get());
    return contact;
}

GeoLocation* geoLocation(const QJsonObject& item)
{
    auto* location = new GeoLocation;
    fillItem(location, item);
    location->setLatitude(item.value(QLatin1String("latitude")).toDouble());
    location->setLongitude(item.value(QLatin1String("longitude")).toDouble());
    return location;
}

ConversationChange* conversationChange(const QJsonObject& item)
{
    // The list exists only during this function, so the constructor must not keep its address.
    List participants;
    appendParticipants(&participants, item.value(QLatin1String("participants")).toArray());
    auto* change = new ConversationChange(jid(item.value(conversationKey).toString()).get(), &participants);
    // The constructor takes the conversation and the participants; id, author and time come from
    // here.
    fillItem(change, item);
    return change;
}

ConversationRename* conversationRename(const QJsonObject& item)
{
    auto* rename = new ConversationRename(jid(item.value(conversationKey).toString()).get(),
                                          item.value(QLatin1String("name")).toString().toUtf8().constData());
    fillItem(rename, item);
    return rename;
}

// Works for history and online items alike, since both offer the same setters. The payload is
// built from the same JSON object as the item, so it carries its own copy of the id, conversation,
// author and time.
template<class ItemClass>
ItemClass* buildItem(const QJsonObject& item)
{
    auto* built = new ItemClass;
    // A missing or non-numeric type reads as 0.
    const int type = item.value(typeKey).toInt();
    built->setType(type);
    fillItem(built, item);
    switch (type) {
    case ITEM_MESSAGE:
        built->setMessage(message(item));
        break;
    case ITEM_STICKER:
        built->setSticker(sticker(item));
        break;
    case ITEM_CLOUD_FILE:
        built->setCloudFile(cloudFile(item));
        break;
    case ITEM_SHARED_CONTACT:
        built->setSharedContact(sharedContact(item));
        break;
    case ITEM_FILE_TRANSFER:
        built->setFileShareInfo(fileShareInfo(item));
        break;
    case ITEM_GEO_LOCATION:
        built->setGeoLocation(geoLocation(item));
        break;
    case ITEM_CONVERSATION_CHANGE:
        built->setConversationChange(conversationChange(item));
        break;
    case ITEM_CONVERSATION_RENAME:
        built->setConversationRename(conversationRename(item));
        break;
    // Other types keep their head and custom data but get no payload here; onlineItem adds three
    // more kinds.
    default:
        break;
    }
    setText(item.value(customDataKey), [built](const char* t) { built->setCustomData(t); });
    return built;
}

} // namespace

// Milliseconds since the epoch as one JSON number: 1700000000 seconds and 250 milliseconds give
// 1700000000250, which a double holds exactly. A null or invalid time becomes JSON null.
QJsonValue timeToJson(const IDateTime* time)
{
    if (!time || !time->isValid())
        return QJsonValue();
    return double(time->seconds() * 1000 + time->milliseconds());
}

// Returns a new object that the caller has to own, usually through TimePtr, or null if the value
// is not a number. A fraction of a millisecond is cut off.
DateTime* timeFromJson(const QJsonValue& value)
{
    if (!value.isDouble())
        return nullptr;
    return DateTime::fromDateTime(QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()), Qt::UTC));
}

// Each participant becomes a pair of bare JID and affiliation number. A null list gives an empty
// array, and entries without a valid JID are skipped.
QJsonArray participantsToJson(const IList* participants)
{
    QJsonArray array;
    for (int i = 0; participants && i < participants->count(); ++i) {
        const auto* participant = listItem<const IParticipant>(participants, i);
        if (participant && participant->jid() && participant->jid()->isValid())
            array.append(QJsonArray{QString::fromUtf8(participant->jid()->bare()), participant->affiliation()});
    }
    return array;
}

// The reverse of participantsToJson; it adds to what the list already holds. A pair without its
// second value gets affiliation 0.
void appendParticipants(List* list, const QJsonArray& participants)
{
    for (const QJsonValue& entry : participants) {
        const QJsonArray pair = entry.toArray();
        list->append(new Participant(new Jid(pair.at(0).toString().toUtf8().constData()), pair.at(1).toInt()));
    }
}

QJsonObject fromMessage(const IMessage* message)
{
    QJsonObject item = itemHead(ITEM_MESSAGE, message->id(), message->conversation());
    item.insert(QLatin1String("body"), text(message->body()));
    item.insert(QLatin1String("htmlBody"), text(message->htmlBody()));
    if (message->isModified())
        item.insert(QLatin1String("modifiedTime"), timeToJson(message->modifiedTime()));
    // The three quote fields are written together or not at all, since message reads them as one
    // group.
    if (message->repliedToId()) {
        item.insert(QLatin1String("repliedToId"), text(message->repliedToId()));
        item.insert(QLatin1String("repliedToAuthor"), jidText(message->repliedToAuthor()));
        item.insert(QLatin1String("repliedToBody"), text(message->repliedToBody()));
    }
    return item;
}

QJsonObject fromSticker(const ISticker* sticker)
{
    QJsonObject item = itemHead(ITEM_STICKER, sticker->id(), sticker->conversation());
    item.insert(QLatin1String("categoryId"), sticker->categoryId());
    item.insert(QLatin1String("stickerId"), sticker->stickerId());
    item.insert(QLatin1String("url"), text(sticker->url()));
    QJsonArray attributes;
    // The interface gives attributes only by key, so they are asked for one by one. A key missing
    // from this list is lost on the way to JSON; one the sticker does not have is left out.
    for (const char* key : {"type", "lo_width", "lo_height", "lo_url", "hi_width", "hi_height", "hi_url", "gif_id"}) {
        if (const char* value = sticker->attribute(key))
            attributes.append(QJsonArray{QLatin1String(key), QString::fromUtf8(value)});
    }
    item.insert(QLatin1String("attributes"), attributes);
    return item;
}

QJsonObject fromCloudFile(const ICloudFile* file)
{
    QJsonObject item = itemHead(ITEM_CLOUD_FILE, file->id(), file->conversation());
    item.insert(QLatin1String("url"), text(file->url()));
    item.insert(QLatin1String("thumbnailUrl"), text(file->thumbnailUrl()));
    item.insert(QLatin1String("name"), text(file->name()));
    item.insert(QLatin1String("mimeType"), text(file->mimeType()));
    item.insert(QLatin1String("hash"), text(file->hash()));
    // JSON numbers are doubles here, so sizes are exact up to 2^53 bytes; countOf turns them back
    // into integers.
    item.insert(QLatin1String("size"), double(file->size()));
    item.insert(QLatin1String("width"), file->width());
    item.insert(QLatin1String("height"), file->height());
    item.insert(QLatin1String("duration"), double(file->duration()));
    return item;
}

QJsonObject fromSharedContact(const ISharedContact* contact)
{
    QJsonObject item = itemHead(ITEM_SHARED_CONTACT, contact->id(), contact->conversation());
    item.insert(QLatin1String("contact"), jidText(contact->contact()));
    return item;
}

QJsonObject fromGeoLocation(const IGeoLocation* location)
{
    QJsonObject item = itemHead(ITEM_GEO_LOCATION, location->id(), location->conversation());
    item.insert(QLatin1String("latitude"), location->latitude());
    item.insert(QLatin1String("longitude"), location->longitude());
    return item;
}

// Chat states have no entry in personFields, so personItem returns an empty object for an item
// made here.
QJsonObject fromChatState(const IChatState* state)
{
    QJsonObject item = itemHead(ITEM_CHAT_STATE, state->id(), state->conversation());
    item.insert(QLatin1String("state"), state->state());
    return item;
}

// Builds a new object from the allowed fields instead of removing others, so author, time, custom
// data and unknown fields drop out. An empty result means the kind is not one a person writes. The
// values themselves are not checked; the builders read a wrong type as absent, empty or 0.
QJsonObject personItem(const QJsonObject& item)
{
    const QJsonValue type = item.value(typeKey);
    const auto fields = personFields().constFind(type.toInt());
    // A missing type and a fraction such as 1.5 both read as 0 through toInt. Checking for a
    // number and comparing it with the original keeps them from passing as kind 0.
    if (!type.isDouble() || double(type.toInt()) != type.toDouble() || fields == personFields().constEnd())
        return {};
    QJsonObject kept{{typeKey, type.toInt()}, {idKey, item.value(idKey)}, {conversationKey, item.value(conversationKey)}};
    for (const QLatin1String& field : *fields) {
        // Absent fields are not added, so an optional field stays missing rather than turning into
        // null.
        if (item.contains(field))
            kept.insert(field, item.value(field));
    }
    return kept;
}

// A bound that is not set is written as null, and historyRequest turns it back into a null
// pointer.
QJsonObject fromHistoryRequest(const IHistoryRequest* request)
{
    return {{idKey, text(request->id())},
            {conversationKey, jidText(request->conversation())},
            {QLatin1String("from"), timeToJson(request->from())},
            {QLatin1String("to"), timeToJson(request->to())},
            {QLatin1String("limit"), request->limit()}};
}

HistoryRequest* historyRequest(const QJsonObject& request)
{
    // The JID and both times are temporaries that last until the constructor returns. A missing id
    // becomes an empty string rather than null, and a missing limit becomes 0.
    return new HistoryRequest(jid(request.value(conversationKey).toString()).get(),
                              TimePtr(timeFromJson(request.value(QLatin1String("from")))).get(),
                              TimePtr(timeFromJson(request.value(QLatin1String("to")))).get(),
                              request.value(QLatin1String("limit")).toInt(), 0,
                              request.value(idKey).toString().toUtf8().constData());
}

HistoryItem* historyItem(const QJsonObject& item)
{
    return buildItem<HistoryItem>(item);
}

// Handles the kinds that buildItem leaves without a payload: chat states, hidden messages and read
// reports. In a history item these have only the head.
OnlineItem* onlineItem(const QJsonObject& item)
{
    OnlineItem* built = buildItem<OnlineItem>(item);
    if (built->type() == ITEM_CHAT_STATE) {
        auto* state = new ChatState;
        fillItem(state, item);
        state->setState(item.value(QLatin1String("state")).toInt());
        built->setChatState(state);
    } else if (built->type() == ITEM_HIDE_MESSAGE) {
        auto* hidden = new List;
        for (const QJsonValue& entry : item.value(hiddenKey).toArray()) {
            auto* hide = new HideMessage;
            // Each hidden message is filled from its own entry, not from the surrounding item,
            // because it has its own id and conversation.
            fillItem(hide, entry.toObject());
            hidden->append(hide);
        }
        built->setHiddenMessages(hidden);
    } else if (built->type() == ITEM_SEEN) {
        auto* seen = new Seen;
        fillItem(seen, item);
        // A reader is a pair of JID and time in milliseconds; a time that is not a number becomes
        // a null pointer.
        for (const QJsonValue& entry : item.value(QLatin1String("seenBy")).toArray()) {
            const QJsonArray reader = entry.toArray();
            seen->seenByList()->append(
                new SeenBy(jid(reader.at(0).toString()).get(), TimePtr(timeFromJson(reader.at(1))).get()));
        }
        built->setSeen(seen);
    }
    return built;
}

Conversation* conversation(const QJsonObject& conversation)
{
    auto* built = new Conversation;
    built->setJid(jid(conversation.value(QLatin1String("jid")).toString()).get());
    setText(conversation.value(QLatin1String("name")), [built](const char* t) { built->setName(t); });
    // A negative or unusable count becomes 0, where a plain cast to an unsigned type could give a
    // huge number.
    built->setUnreadCount(countOf<uint64_t>(conversation.value(QLatin1String("unread"))));
    appendParticipants(built->participantList(), conversation.value(QLatin1String("participants")).toArray());
    const QJsonValue last = conversation.value(QLatin1String("last"));
    // A conversation without messages has no object here and keeps its last item unset; otherwise
    // the item is read just like one from the history.
    if (last.isObject())
        built->setLastItem(historyItem(last.toObject()));
    return built;
}

} // namespace nuvv::sim::chat

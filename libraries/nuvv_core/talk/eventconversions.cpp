/*
 * Builds engine objects from the client's stored events, one converter for each kind of event,
 * plus deletion references and history requests. Most converters create the object through the
 * factory, then set the conversation JID and the event's own values; changes, renames, references
 * and history requests get their values as factory arguments. Helper objects such as JIDs and
 * times sit in owning pointers and are released here, while the finished object is returned as a
 * raw pointer that the caller must release. Text encoding differs from field to field and has to
 * be kept as it is.
 */
#include "talk/engineconversions.h"

#include "storage/chatstateevent.h"
#include "storage/cloudfileevent.h"
#include "storage/conversationchangeevent.h"
#include "storage/conversationrenameevent.h"
#include "storage/geolocationevent.h"
#include "storage/messageevent.h"
#include "storage/privatesessionevent.h"
#include "storage/request.h"
#include "storage/sharedcontactevent.h"
#include "storage/stickerevent.h"
#include "talk/enginetext.h"

#include "nuvv/ichatstate.h"
#include "nuvv/icloudfile.h"
#include "nuvv/iconversationchange.h"
#include "nuvv/iconversationrename.h"
#include "nuvv/idatetime.h"
#include "nuvv/ieventreference.h"
#include "nuvv/igeolocation.h"
#include "nuvv/ihistoryrequest.h"
#include "nuvv/ijid.h"
#include "nuvv/ilist.h"
#include "nuvv/imessage.h"
#include "nuvv/iobjectfactory.h"
#include "nuvv/iprivatesession.h"
#include "nuvv/isharedcontact.h"
#include "nuvv/isticker.h"

#include <QSize>

namespace talk {

namespace {

using JidPtr = EnginePtr<nuvv::IJid>;
using TimePtr = EnginePtr<nuvv::IDateTime>;

// The caller has to keep the result in a local variable: get() gives a bare pointer that is good
// only until the owner releases the JID at the end of its scope.
JidPtr conversationJid(nuvv::IObjectFactory* factory, const EventStorage::Event& event)
{
    return JidPtr(toEngineJid(factory, event.conversationId()));
}

// Adds the details only a GIF has, as text pairs, for a low and a high resolution image. A default
// QSize measures -1 by -1, and such a size goes out as the text -1.
void setGifCustomData(nuvv::ISticker* sticker, const EventStorage::StickerEvent& event)
{
    const auto number = [](int value) { return QByteArray::number(value); };
    const QSize lo = event.loSize();
    const QSize hi = event.hiSize();
    // The list owns the byte arrays, so the pointers passed in the loop stay valid throughout it.
    const QList<QPair<const char*, QByteArray>> data{
        {"type", "giphy"},
        {"lo_width", number(lo.width())},
        {"lo_height", number(lo.height())},
        {"lo_url", cleanUtf8(engineUrl(event.loUrl()))},
        {"hi_width", number(hi.width())},
        {"hi_height", number(hi.height())},
        {"hi_url", cleanUtf8(engineUrl(event.hiUrl()))},
        {"gif_id", cleanUtf8(event.gifId())},
    };
    for (const auto& [key, value] : data)
        sticker->setCustomData(key, value.constData());
}

} // namespace

nuvv::IMessage* toEngineMessage(nuvv::IObjectFactory* factory, const EventStorage::MessageEvent& event)
{
    if (!factory)
        return nullptr;
    nuvv::IMessage* message = factory->createMessage();
    const JidPtr conversation = conversationJid(factory, event);
    message->setConversation(conversation.get());
    // The temporary byte array lives until the end of the statement, so the pointer is valid
    // during this call only. Storing constData() in a variable first would leave it dangling.
    message->setId(cleanUtf8(event.id()).constData());
    // The HTML body is set only when there is one, but the plain body is set even when empty.
    if (!event.htmlBody().isEmpty())
        message->setHtmlBody(cleanUtf8(event.htmlBody()).constData());
    message->setBody(cleanUtf8(event.body()).constData());
    if (event.wasModified()) {
        // A modified message without a valid modification time falls back to its own timestamp. If
        // that is invalid too, toEngineDateTime() gives null and null is passed on.
        const QDateTime made = event.modifiedTime().isValid() ? event.modifiedTime() : event.timestamp();
        const TimePtr modified(toEngineDateTime(factory, made));
        message->setModifiedTime(modified.get());
    }
    // A reply needs both the id and the author of the message it answers; with one of them missing
    // the message goes out as an ordinary one. The quoted body may be empty.
    if (!event.repliedToId().isEmpty() && !event.repliedToAuthorId().isEmpty()) {
        const JidPtr author(toEngineJid(factory, event.repliedToAuthorId()));
        message->setReplyTo(cleanUtf8(event.repliedToId()).constData(), author.get(),
                            cleanUtf8(event.repliedToBody()).constData());
    }
    return message;
}

nuvv::ISticker* toEngineSticker(nuvv::IObjectFactory* factory, const EventStorage::StickerEvent& event)
{
    if (!factory)
        return nullptr;
    nuvv::ISticker* sticker = factory->createSticker();
    const JidPtr conversation = conversationJid(factory, event);
    sticker->setConversation(conversation.get());
    // Ids go as Latin-1 here but as cleaned UTF-8 for messages and chat states. Characters outside
    // Latin-1 don't survive the conversion.
    sticker->setId(latin1(event.id()).constData());
    sticker->setCategoryId(event.categoryId());
    sticker->setStickerId(event.stickerId());
    sticker->setUrl(plainUtf8(engineUrl(event.url())).constData());
    // For a GIF the type key is set a second time in setGifCustomData(), so this call has to stay
    // ahead of it.
    sticker->setCustomData("type", "sticker");
    if (event.stickerType() == EventStorage::StickerEvent::Gif)
        setGifCustomData(sticker, event);
    return sticker;
}

// The duration is cut to its low 32 bits and read as signed: 4294967297 goes out as 1 and
// 3000000000 as -1294967296. Name, URLs and hash go as plain UTF-8, id and MIME type as Latin-1.
nuvv::ICloudFile* toEngineCloudFile(nuvv::IObjectFactory* factory, const EventStorage::CloudFileEvent& event)
{
    if (!factory)
        return nullptr;
    nuvv::ICloudFile* file = factory->createCloudFile();
    const JidPtr conversation = conversationJid(factory, event);
    file->setConversation(conversation.get());
    file->setId(latin1(event.id()).constData());
    file->setName(plainUtf8(event.name()).constData());
    file->setSize(event.size());
    file->setThumbnailUrl(plainUtf8(engineUrl(event.thumbnailUrl())).constData());
    file->setMimeType(latin1(event.mimeType()).constData());
    file->setUrl(plainUtf8(engineUrl(event.url())).constData());
    file->setHash(plainUtf8(event.hash()).constData());
    file->setWidth(event.width());
    file->setHeight(event.height());
    // The engine keeps 32 bits of the duration.
    file->setDuration(int(quint32(quint64(event.duration()) & 0xffffffffu)));
    return file;
}

nuvv::ISharedContact* toEngineSharedContact(nuvv::IObjectFactory* factory,
                                            const EventStorage::SharedContactEvent& event)
{
    if (!factory)
        return nullptr;
    nuvv::ISharedContact* shared = factory->createSharedContact();
    const JidPtr conversation = conversationJid(factory, event);
    shared->setConversation(conversation.get());
    shared->setId(latin1(event.id()).constData());
    // Two JIDs are involved: the conversation the card is sent to and the contact it describes.
    const JidPtr contact(toEngineJid(factory, event.contactId()));
    shared->setContact(contact.get());
    return shared;
}

nuvv::IGeoLocation* toEngineGeoLocation(nuvv::IObjectFactory* factory, const EventStorage::GeoLocationEvent& event)
{
    if (!factory)
        return nullptr;
    nuvv::IGeoLocation* location = factory->createGeoLocation();
    const JidPtr conversation = conversationJid(factory, event);
    location->setConversation(conversation.get());
    location->setId(latin1(event.id()).constData());
    location->setLatitude(event.latitude());
    location->setLongitude(event.longitude());
    return location;
}

nuvv::IChatState* toEngineChatState(nuvv::IObjectFactory* factory, const EventStorage::ChatStateEvent& event)
{
    if (!factory)
        return nullptr;
    nuvv::IChatState* state = factory->createChatState();
    const JidPtr conversation = conversationJid(factory, event);
    state->setConversation(conversation.get());
    state->setId(cleanUtf8(event.id()).constData());
    // The state number is passed on without any mapping, so the event has to hold the engine's own
    // value.
    state->setState(event.state());
    return state;
}

nuvv::IConversationChange* toEngineConversationChange(nuvv::IObjectFactory* factory,
                                                      const EventStorage::ConversationChangeEvent& event)
{
    if (!factory)
        return nullptr;
    const JidPtr conversation = conversationJid(factory, event);
    // The change is built in one factory call, so both arguments must exist beforehand. The list
    // is released on return, and the event's id is not passed on.
    const EnginePtr<nuvv::IList> participants(toEngineParticipants(factory, event.participants()));
    return factory->createConversationChange(conversation.get(), participants.get());
}

nuvv::IConversationRename* toEngineConversationRename(nuvv::IObjectFactory* factory,
                                                      const EventStorage::ConversationRenameEvent& event)
{
    if (!factory)
        return nullptr;
    const JidPtr conversation = conversationJid(factory, event);
    // The name keeps characters that XML forbids, unlike a message body, which is cleaned.
    return factory->createConversationRename(conversation.get(), plainUtf8(event.name()).constData());
}

nuvv::IPrivateSession* toEnginePrivateSession(nuvv::IObjectFactory* factory,
                                              const EventStorage::PrivateSessionEvent& event)
{
    if (!factory)
        return nullptr;
    // State and reason are set below, again as unmapped numbers; the event's id is not passed on.
    nuvv::IPrivateSession* session = factory->createPrivateSession(0, 0, 0);
    const JidPtr conversation = conversationJid(factory, event);
    session->setConversation(conversation.get());
    session->setState(event.state());
    session->setReason(event.reason());
    return session;
}

nuvv::IList* toEngineEventReferences(nuvv::IObjectFactory* factory, const QList<EventStorage::Event>& events)
{
    if (!factory || events.isEmpty())
        return nullptr;
    nuvv::IList* references = factory->createEventReferenceList();
    for (const EventStorage::Event& event : events) {
        // Made anew for each event and null when the timestamp is invalid. It is released as soon
        // as the reference has been created, before the next round.
        TimePtr time(toEngineDateTime(factory, event.timestamp()));
        nuvv::IEventReference* reference = factory->createEventReference(latin1(event.id()).constData(), time.get());
        time.reset();
        references->append(reference);
    }
    return references;
}

nuvv::IHistoryRequest* toEngineHistoryRequest(nuvv::IObjectFactory* factory, const EventStorage::Request& request,
                                              const QString& id)
{
    if (!factory)
        return nullptr;
    const JidPtr conversation(toEngineJid(factory, request.conversationId));
    // An invalid start or end becomes null, and the owning pointer doesn't call its releaser for
    // null.
    const TimePtr from(toEngineDateTime(factory, request.from));
    const TimePtr to(toEngineDateTime(factory, request.to));
    return factory->createHistoryRequest(conversation.get(), from.get(), to.get(), request.limit, 0,
                                         latin1(id).constData());
}

} // namespace talk

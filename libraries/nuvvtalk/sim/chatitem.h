#pragma once

#include "sim/conversation.h"
#include "sim/historyitem.h"
#include "sim/historyrequest.h"
#include "sim/onlineitem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace nuvv {
class IChatState;
class ICloudFile;
class IDateTime;
class IGeoLocation;
class IHistoryRequest;
class IList;
class IMessage;
class ISharedContact;
class ISticker;
} // namespace nuvv

// Chat items as they travel between the session half and the service half: one JSON
// object per item with "type", "id", "conversation" (bare JID), "author" (full JID),
// "time" (milliseconds since the epoch) and the fields of its payload.
namespace nuvv::sim::chat {

// Times: milliseconds since the epoch, null for no time.
QJsonValue timeToJson(const IDateTime* time);
DateTime* timeFromJson(const QJsonValue& value);

// [[jid, affiliation], ...] of a list of IParticipant items.
QJsonArray participantsToJson(const IList* participants);
void appendParticipants(List* list, const QJsonArray& participants);

// The item the client hands over, without author and time (the service sets them).
QJsonObject fromMessage(const IMessage* message);
QJsonObject fromSticker(const ISticker* sticker);
QJsonObject fromCloudFile(const ICloudFile* file);
QJsonObject fromSharedContact(const ISharedContact* contact);
QJsonObject fromGeoLocation(const IGeoLocation* location);
QJsonObject fromChatState(const IChatState* state);
// What a session may post of `item`: a kind a person writes (message, shared contact,
// location, cloud file, sticker) with the head and the fields the functions above give
// it, nothing else; null for every kind only the service writes.
QJsonObject personItem(const QJsonObject& item);

// A request for history: the asker's id, conversation, from, to and limit.
QJsonObject fromHistoryRequest(const IHistoryRequest* request);
HistoryRequest* historyRequest(const QJsonObject& request);

HistoryItem* historyItem(const QJsonObject& item);
OnlineItem* onlineItem(const QJsonObject& item);
// {"jid", "name", "unread", "participants", "last" (an item or null)}.
Conversation* conversation(const QJsonObject& conversation);

} // namespace nuvv::sim::chat

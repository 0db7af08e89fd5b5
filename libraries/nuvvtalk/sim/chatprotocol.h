#pragma once

#include "sim/latin1literal.h"

// Messages of the chats between the session half and the service half; every one
// begins with "chat" so that the halves can hand them on without knowing them all.
namespace nuvv::sim::chatprotocol {

inline constexpr QLatin1String prefix = "chat"_L1;

// Session to service.
inline constexpr QLatin1String post = "chatPost"_L1;
inline constexpr QLatin1String chatState = "chatState"_L1;
inline constexpr QLatin1String store = "chatStore"_L1;
inline constexpr QLatin1String fetchHistory = "chatFetchHistory"_L1;
inline constexpr QLatin1String deleteItems = "chatDelete"_L1;
inline constexpr QLatin1String markRead = "chatMarkRead"_L1;
inline constexpr QLatin1String fetchConversations = "chatFetchConversations"_L1;
inline constexpr QLatin1String createGroup = "chatCreateGroup"_L1;
inline constexpr QLatin1String changeGroup = "chatChangeGroup"_L1;
inline constexpr QLatin1String renameGroup = "chatRenameGroup"_L1;
inline constexpr QLatin1String requestInfo = "chatRequestInfo"_L1;
// A call of the session's media engine started: the service writes its item.
inline constexpr QLatin1String callStart = "chatCallStart"_L1;

// Service to session.
inline constexpr QLatin1String online = "chatOnline"_L1;
inline constexpr QLatin1String history = "chatHistory"_L1;
inline constexpr QLatin1String historyFinished = "chatHistoryFinished"_L1;
inline constexpr QLatin1String conversations = "chatConversations"_L1;
inline constexpr QLatin1String createdOrRemoved = "chatCreatedOrRemoved"_L1;
inline constexpr QLatin1String renamed = "chatRenamed"_L1;
inline constexpr QLatin1String participantsChanged = "chatParticipantsChanged"_L1;
inline constexpr QLatin1String info = "chatInfo"_L1;
inline constexpr QLatin1String unreadCount = "chatUnreadCount"_L1;
// The live items that waited while the account had no session, in one message.
inline constexpr QLatin1String pending = "chatPending"_L1;
// To the account's other sessions after a read: everything up to a time is read.
inline constexpr QLatin1String readUpTo = "chatReadUpTo"_L1;
// To the author's sessions: the item of that id was not delivered: its recipient does not exist
// or is not the author's friend, or it is longer than the service takes (the reason says which).
// Without an id: a contact request, a group's name or change, or a call's item was not taken,
// for the reason given. With "ids": a deletion of those items was not taken, and they stay.
inline constexpr QLatin1String refused = "chatRefused"_L1;
// The reason of whatever someone outside a group sends about it.
inline constexpr QLatin1String notMemberReason = "not a member of the group"_L1;
// The reason of an item whose contact, place or sticker is not of the kind's shape.
inline constexpr QLatin1String shapeReason = "a value the item's kind does not hold"_L1;

// Keys.
inline constexpr QLatin1String item = "item"_L1;
inline constexpr QLatin1String items = "items"_L1;
inline constexpr QLatin1String request = "request"_L1;
inline constexpr QLatin1String conversation = "conversation"_L1;
inline constexpr QLatin1String author = "author"_L1;
inline constexpr QLatin1String id = "id"_L1;
inline constexpr QLatin1String ids = "ids"_L1;
// Of a deletion: every item of the conversation, in place of "ids".
inline constexpr QLatin1String all = "all"_L1;
inline constexpr QLatin1String data = "data"_L1;
inline constexpr QLatin1String name = "name"_L1;
inline constexpr QLatin1String participants = "participants"_L1;
inline constexpr QLatin1String from = "from"_L1;
inline constexpr QLatin1String to = "to"_L1;
inline constexpr QLatin1String limit = "limit"_L1;
inline constexpr QLatin1String version = "version"_L1;
inline constexpr QLatin1String created = "created"_L1;
inline constexpr QLatin1String jid = "jid"_L1;
inline constexpr QLatin1String count = "count"_L1;
inline constexpr QLatin1String reason = "reason"_L1;
// Of the end of a history answer: the conversation holds nothing older in the range asked for.
inline constexpr QLatin1String start = "start"_L1;
// Of a history or conversation request that was not answered (offline, or the connection went).
inline constexpr QLatin1String unanswered = "unanswered"_L1;
// Of a list too long for one frame: set on each part but the last.
inline constexpr QLatin1String more = "more"_L1;
// A read receipt's readers: [[bare JID, time], ...].
inline constexpr QLatin1String seenBy = "seenBy"_L1;
inline constexpr QLatin1String upTo = "upTo"_L1;
inline constexpr QLatin1String incoming = "incoming"_L1;
// Of an item.
inline constexpr QLatin1String type = "type"_L1;
inline constexpr QLatin1String time = "time"_L1;
// Of a message: set on an edit or a deletion for all, a later version of the item of its id.
inline constexpr QLatin1String modifiedTime = "modifiedTime"_L1;

} // namespace nuvv::sim::chatprotocol

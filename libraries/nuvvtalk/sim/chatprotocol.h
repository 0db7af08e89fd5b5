#pragma once

#include <QLatin1String>

// Messages of the chats between the session half and the service half; every one
// begins with "chat" so that the halves can hand them on without knowing them all.
namespace nuvv::sim::chatprotocol {

inline constexpr QLatin1String prefix("chat");

// Session to service.
inline constexpr QLatin1String post("chatPost");
inline constexpr QLatin1String chatState("chatState");
inline constexpr QLatin1String store("chatStore");
inline constexpr QLatin1String fetchHistory("chatFetchHistory");
inline constexpr QLatin1String deleteItems("chatDelete");
inline constexpr QLatin1String markRead("chatMarkRead");
inline constexpr QLatin1String fetchConversations("chatFetchConversations");
inline constexpr QLatin1String createGroup("chatCreateGroup");
inline constexpr QLatin1String changeGroup("chatChangeGroup");
inline constexpr QLatin1String renameGroup("chatRenameGroup");
inline constexpr QLatin1String requestInfo("chatRequestInfo");

// Service to session.
inline constexpr QLatin1String online("chatOnline");
inline constexpr QLatin1String history("chatHistory");
inline constexpr QLatin1String historyFinished("chatHistoryFinished");
inline constexpr QLatin1String conversations("chatConversations");
inline constexpr QLatin1String createdOrRemoved("chatCreatedOrRemoved");
inline constexpr QLatin1String renamed("chatRenamed");
inline constexpr QLatin1String participantsChanged("chatParticipantsChanged");
inline constexpr QLatin1String info("chatInfo");
inline constexpr QLatin1String unreadCount("chatUnreadCount");

// Keys.
inline constexpr QLatin1String item("item");
inline constexpr QLatin1String items("items");
inline constexpr QLatin1String request("request");
inline constexpr QLatin1String conversation("conversation");
inline constexpr QLatin1String author("author");
inline constexpr QLatin1String id("id");
inline constexpr QLatin1String ids("ids");
inline constexpr QLatin1String data("data");
inline constexpr QLatin1String name("name");
inline constexpr QLatin1String participants("participants");
inline constexpr QLatin1String from("from");
inline constexpr QLatin1String to("to");
inline constexpr QLatin1String limit("limit");
inline constexpr QLatin1String version("version");
inline constexpr QLatin1String created("created");
inline constexpr QLatin1String jid("jid");
inline constexpr QLatin1String count("count");

} // namespace nuvv::sim::chatprotocol

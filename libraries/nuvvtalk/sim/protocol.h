#pragma once

#include <QLatin1String>

// Message names and keys between the session half and the service half.
namespace nuvv::sim::protocol {

inline constexpr QLatin1String op("op");

// Session to service.
inline constexpr QLatin1String login("login");
inline constexpr QLatin1String logout("logout");
inline constexpr QLatin1String presence("presence");
inline constexpr QLatin1String requestList("requestList");

// Service to session.
inline constexpr QLatin1String loginCompleted("loginCompleted");
inline constexpr QLatin1String loginFailed("loginFailed");
inline constexpr QLatin1String connectionLost("connectionLost");
inline constexpr QLatin1String list("list");
inline constexpr QLatin1String notification("notification");
inline constexpr QLatin1String xmlNotification("xmlNotification");
inline constexpr QLatin1String systemMessage("systemMessage");

// Keys.
inline constexpr QLatin1String jid("jid");
inline constexpr QLatin1String password("password");
inline constexpr QLatin1String code("code");
inline constexpr QLatin1String reason("reason");
inline constexpr QLatin1String show("show");
inline constexpr QLatin1String priority("priority");
inline constexpr QLatin1String message("message");
inline constexpr QLatin1String capabilities("capabilities");
inline constexpr QLatin1String timestamp("timestamp");
// A list's number (nuvv::sim::EngineList) and its 64-bit version, as decimal text.
inline constexpr QLatin1String listKind("listKind");
inline constexpr QLatin1String version("version");
inline constexpr QLatin1String text("text");
inline constexpr QLatin1String subject("subject");

// Private sessions: the session's request, answer or ending, and the service's
// notification of each step to both accounts.
inline constexpr QLatin1String privateSession("privateSession");
inline constexpr QLatin1String privateSessionNotification("privateSessionNotification");
inline constexpr QLatin1String conversation("conversation");
inline constexpr QLatin1String author("author");
inline constexpr QLatin1String recipient("recipient");
inline constexpr QLatin1String state("state");
inline constexpr QLatin1String mode("mode");
inline constexpr QLatin1String id("id");

// Contact lists: the session's changes, and the service's changes of one item (with
// the list's new version) and the items of whole lists.
inline constexpr QLatin1String updateRoster("updateRoster");
inline constexpr QLatin1String subscription("subscription");
inline constexpr QLatin1String updatePrivacy("updatePrivacy");
inline constexpr QLatin1String updateContact("updateContact");
inline constexpr QLatin1String rosterItemChanged("rosterItemChanged");
inline constexpr QLatin1String subscriptionChanged("subscriptionChanged");
inline constexpr QLatin1String privacyListChanged("privacyListChanged");
inline constexpr QLatin1String contactChanged("contactChanged");
inline constexpr QLatin1String item("item");
inline constexpr QLatin1String items("items");
inline constexpr QLatin1String subscriptions("subscriptions");

} // namespace nuvv::sim::protocol

#pragma once

#include "sim/latin1literal.h"

// Message names and keys between the session half and the service half.
namespace nuvv::sim::protocol {

inline constexpr QLatin1String op = "op"_L1;

// Session to service.
inline constexpr QLatin1String login = "login"_L1;
inline constexpr QLatin1String logout = "logout"_L1;
inline constexpr QLatin1String presence = "presence"_L1;
inline constexpr QLatin1String requestList = "requestList"_L1;

// Service to session.
inline constexpr QLatin1String loginCompleted = "loginCompleted"_L1;
inline constexpr QLatin1String loginFailed = "loginFailed"_L1;
inline constexpr QLatin1String connectionLost = "connectionLost"_L1;
inline constexpr QLatin1String list = "list"_L1;
inline constexpr QLatin1String notification = "notification"_L1;
inline constexpr QLatin1String xmlNotification = "xmlNotification"_L1;
inline constexpr QLatin1String systemMessage = "systemMessage"_L1;

// Keys.
inline constexpr QLatin1String jid = "jid"_L1;
inline constexpr QLatin1String password = "password"_L1;
inline constexpr QLatin1String code = "code"_L1;
inline constexpr QLatin1String reason = "reason"_L1;
inline constexpr QLatin1String show = "show"_L1;
inline constexpr QLatin1String priority = "priority"_L1;
inline constexpr QLatin1String message = "message"_L1;
inline constexpr QLatin1String capabilities = "capabilities"_L1;
inline constexpr QLatin1String timestamp = "timestamp"_L1;
// The service's clock in milliseconds since the epoch, told with a completed login, and
// how long the service took over the login since it read it.
inline constexpr QLatin1String serviceTime = "serviceTime"_L1;
inline constexpr QLatin1String loginTook = "loginTook"_L1;
// {"<capability bit>": version} of the bits a presence announces.
inline constexpr QLatin1String capabilityVersions = "capabilityVersions"_L1;
// The presences of the contacts a session signs in to see, under "items".
inline constexpr QLatin1String presenceList = "presenceList"_L1;
// A list's number (nuvv::sim::EngineList) and its 64-bit version, as decimal text.
inline constexpr QLatin1String listKind = "listKind"_L1;
inline constexpr QLatin1String version = "version"_L1;
inline constexpr QLatin1String text = "text"_L1;
inline constexpr QLatin1String subject = "subject"_L1;

// Private sessions: the session's request, answer or ending, and the service's
// notification of each step to both accounts.
inline constexpr QLatin1String privateSession = "privateSession"_L1;
inline constexpr QLatin1String privateSessionNotification = "privateSessionNotification"_L1;
inline constexpr QLatin1String conversation = "conversation"_L1;
inline constexpr QLatin1String author = "author"_L1;
inline constexpr QLatin1String recipient = "recipient"_L1;
inline constexpr QLatin1String state = "state"_L1;
inline constexpr QLatin1String mode = "mode"_L1;
inline constexpr QLatin1String id = "id"_L1;
// An accepted session's stream key (base64), for both parties' devices.
inline constexpr QLatin1String streamKey = "streamKey"_L1;

// Contact lists: the session's changes, and the service's changes of one item (with
// the list's new version) and the items of whole lists.
inline constexpr QLatin1String updateRoster = "updateRoster"_L1;
inline constexpr QLatin1String subscription = "subscription"_L1;
inline constexpr QLatin1String updatePrivacy = "updatePrivacy"_L1;
inline constexpr QLatin1String updateContact = "updateContact"_L1;
inline constexpr QLatin1String rosterItemChanged = "rosterItemChanged"_L1;
inline constexpr QLatin1String subscriptionChanged = "subscriptionChanged"_L1;
inline constexpr QLatin1String privacyListChanged = "privacyListChanged"_L1;
inline constexpr QLatin1String contactChanged = "contactChanged"_L1;
// A change the service did not take: "change" (NUVV_LIST_CHANGE), "id" (the entry's key), "reason".
inline constexpr QLatin1String listChangeRefused = "listChangeRefused"_L1;
inline constexpr QLatin1String listChangeAnswered = "listChangeAnswered"_L1;
inline constexpr QLatin1String changeId = "changeId"_L1;
inline constexpr QLatin1String madeAt = "madeAt"_L1;
inline constexpr QLatin1String change = "change"_L1;
inline constexpr QLatin1String item = "item"_L1;
inline constexpr QLatin1String items = "items"_L1;
inline constexpr QLatin1String subscriptions = "subscriptions"_L1;
// Of a list too long for one frame: set on each part but the last. The roster's requests
// follow its items.
inline constexpr QLatin1String more = "more"_L1;

} // namespace nuvv::sim::protocol

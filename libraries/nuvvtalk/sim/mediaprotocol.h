#pragma once

#include "sim/latin1literal.h"

// Messages of the calls and peer-to-peer files the service routes between sessions;
// every one begins with "media". A call or file is named by the session that began
// it (its connection, "origin") and that session's own id for it: the session that
// began it leaves the origin out, every other party names it.
namespace nuvv::sim::mediaprotocol {

inline constexpr QLatin1String prefix = "media"_L1;

// Where the telephone network answers: a call to "<number>@" this domain rings a telephone
// party, which answers after `telephoneRingMs`. Under the chat service's domain, so the
// client takes these JIDs for its own service's.
inline constexpr char telephoneDomain[] = "sip.talk.zubbapp.example";
inline constexpr int telephoneRingMs = 1500;

// Session to service.
inline constexpr QLatin1String callPlace = "mediaCallPlace"_L1;
inline constexpr QLatin1String callAccept = "mediaCallAccept"_L1;
inline constexpr QLatin1String callReject = "mediaCallReject"_L1;
inline constexpr QLatin1String callHangup = "mediaCallHangup"_L1;
// The caller rings one more member of its group call ("member").
inline constexpr QLatin1String callAdd = "mediaCallAdd"_L1;
inline constexpr QLatin1String fileOffer = "mediaFileOffer"_L1;
inline constexpr QLatin1String fileAccept = "mediaFileAccept"_L1;
// A decline, cancel or failure of a party, with its reason.
inline constexpr QLatin1String fileEnd = "mediaFileEnd"_L1;

// Both ways: a one-to-one call becomes the call of the "group" made from it; a party's own
// "video" goes on or off (for a group call the service names the party as "member").
inline constexpr QLatin1String callConference = "mediaCallConference"_L1;
inline constexpr QLatin1String callVideo = "mediaCallVideo"_L1;
// Both ways, for an answered one-to-one call: the sender's engine put it on "held" or took it back.
inline constexpr QLatin1String callHold = "mediaCallHold"_L1;

// Both ways: the sender's pieces go to the accepting session, its acknowledgements back.
inline constexpr QLatin1String filePiece = "mediaFilePiece"_L1;
inline constexpr QLatin1String fileAck = "mediaFileAck"_L1;

// Service to session.
inline constexpr QLatin1String callIncoming = "mediaCallIncoming"_L1;
inline constexpr QLatin1String callRinging = "mediaCallRinging"_L1;
inline constexpr QLatin1String callActive = "mediaCallActive"_L1;
inline constexpr QLatin1String callEnded = "mediaCallEnded"_L1;
inline constexpr QLatin1String fileIncoming = "mediaFileIncoming"_L1;
// The recipient has sessions that were offered the file; the sender waits.
inline constexpr QLatin1String fileWaiting = "mediaFileWaiting"_L1;
inline constexpr QLatin1String fileAccepted = "mediaFileAccepted"_L1;
inline constexpr QLatin1String fileEnded = "mediaFileEnded"_L1;
// The group calls that run in the account's groups, each as [group, call id] in "calls":
// whole at sign-in when one runs and again whenever one starts or ends. A member joins one by
// calling the group.
inline constexpr QLatin1String groupCalls = "mediaGroupCalls"_L1;

// Keys.
inline constexpr QLatin1String origin = "origin"_L1;
inline constexpr QLatin1String id = "id"_L1;
inline constexpr QLatin1String to = "to"_L1;
inline constexpr QLatin1String from = "from"_L1;
inline constexpr QLatin1String video = "video"_L1;
inline constexpr QLatin1String busy = "busy"_L1;
inline constexpr QLatin1String held = "held"_L1;
inline constexpr QLatin1String reason = "reason"_L1;
inline constexpr QLatin1String name = "name"_L1;
inline constexpr QLatin1String size = "size"_L1;
// A piece's bytes, base64.
inline constexpr QLatin1String data = "data"_L1;
// The bytes the recipient acknowledged so far.
inline constexpr QLatin1String bytes = "bytes"_L1;
// The largest piece the service takes.
inline constexpr QLatin1String chunkSize = "chunkSize"_L1;
// A group call: the place names the group as "to" and sets "conference"; the incoming call
// names it as "group"; the caller's ringing lists the rung "members"; one member added,
// joining, leaving or dropped by the caller is named as "member".
inline constexpr QLatin1String conference = "conference"_L1;
inline constexpr QLatin1String group = "group"_L1;
inline constexpr QLatin1String members = "members"_L1;
inline constexpr QLatin1String member = "member"_L1;
inline constexpr QLatin1String calls = "calls"_L1;

} // namespace nuvv::sim::mediaprotocol

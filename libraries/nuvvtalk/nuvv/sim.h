#pragma once

// Control of the simulated engine, for tests and development runs.
//
// The simulation keeps one world per process: the service half with its accounts,
// and every session made by CreateNuvvTalk, each joined to the service by its own
// transport. Sessions answer on later turns of the event loop, so a test drives them
// with QSignalSpy::wait or QTRY_ macros.
//
// Signals can be injected by firing a session's signal members directly, with any
// arguments, versions and null objects: talk->rosterItemChanged(nullptr, 7). The
// objects to pass are built with the simulation's classes under sim/ (sim/jid.h,
// sim/onlineitem.h, sim/conversation.h, ...), whose setters fill every field.

#include "nuvv/exports.h"
#include "nuvv/types.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstddef>
#include <functional>

namespace nuvv {

class ICallInstance;
class ICallSession;
class IFileShareSession;
class ITalk;

namespace sim {

// Whether the caller runs on the application's main thread.
NUVVTALK_EXPORT bool onApplicationThread();

// One operation the client called on a session, with its arguments: texts as
// strings, numbers as numbers, JIDs as their full text, times as milliseconds since
// the epoch, other objects as maps of their fields and lists as lists; a null
// pointer is a null value. The engine is to be called from the main thread only.
struct EngineCall
{
    QString operation;
    QVariantList arguments;
    bool fromApplicationThread = onApplicationThread();
};

// Forgets every account with its lists and chats, forced failure and feature version, the
// password checker and the change handler, and signs every session out of the service
// (sessions are told with connectionLost).
NUVVTALK_EXPORT void resetWorld();

// Off: CreateNuvvTalk makes no session, as when the engine library cannot be loaded.
// On by default; resetWorld leaves it as it is.
NUVVTALK_EXPORT void setEngineAvailable(bool available);

// Accounts of the service, by bare JID.
NUVVTALK_EXPORT void addAccount(const QString& jid, const QString& password);
NUVVTALK_EXPORT void removeAccount(const QString& jid);
NUVVTALK_EXPORT void setAccountDisabled(const QString& jid, bool disabled);
// Two accounts hold each other as contacts (roster state 3 both ways), as a world
// file's "contacts" make them: what one sends the other is delivered (a one-to-one item
// or file from an account the recipient has not accepted is refused), and each sees the
// other's presence. Signed-in sessions of both hear of it.
NUVVTALK_EXPORT void addContacts(const QString& jid, const QString& contact);
// The friends of an account (bare JIDs): the accounts whose roster and the account's
// see each other (state 3), as the service's contact lists hold them now. Any thread,
// once the world exists: a host answering for the service elsewhere (profiles shown by
// privacy, profile updates) reads the one record, and sees a friendship made or ended
// before any session hears of it.
NUVVTALK_EXPORT QStringList friendsOf(const QString& jid);
// What the service says to a password for an account: NUVV_TALK_ERROR_NONE when it
// opens it. Any thread, once the world exists (its first use on the application's
// thread makes it).
NUVVTALK_EXPORT NUVV_TALK_ERROR_CODE checkPassword(const QString& jid, const QString& password);

// Whether a password opens an account (a bare JID) that the service has.
using PasswordChecker = std::function<bool(const QString& jid, const QString& password)>;
// Set (not null), logins and checkPassword ask the host instead of the passwords the
// service keeps; called on the thread that checks, without the service's locks held. A
// disabled or unknown account stays closed. Logins are checked on threads of their own:
// the checks underway end before the checker is replaced. resetWorld takes it away.
NUVVTALK_EXPORT void setPasswordChecker(PasswordChecker checker);

// Adds the accounts of a world file: {"accounts": [{"jid": ..., "password": ...,
// "contacts": [JIDs], "chats": [{"with": JID, "messages": [{"from": JID, "text": ...,
// "minutesAgo": n, "unread": bool}]}], "addressBook": [{"id", "firstName", "lastName",
// "phones": [{"kind": "mobile", "home", "office" or "other", "number"}]}], "contactInfo":
// [{"jid": an account's JID, "emails": [{"kind": "home", "office" or "other", "address"}],
// "phones": [as above], "notes": text}]}]}. Contacts see each other (roster state 3, both
// ways); messages go into both parties' history, stamped that many minutes before the
// load; address-book entries and contact infos become the account's items (names,
// numbers, addresses and notes as coded fields); the file's "groups": [{"jid", "name", "members":
// [JIDs]}] become group chats owned by their first member. Other keys are left for other
// readers of the file. The file named by
// ZUBB_ENGINE_WORLD is loaded when the world is first made.
NUVVTALK_EXPORT bool loadWorld(const QString& path);

// The service's lasting state, for a host that keeps its world across runs: one JSON
// object {"format": 1, "accounts": [{"jid", "disabled"}] (no passwords: a host that
// restores a state checks them with setPasswordChecker), "lists": [{"account",
// "versions": {"privacyLists", "contactInfo", "roster", "addressBook", "followups",
// "rooms"}, and the non-empty "privacyLists", "contactInfo", "roster", "subscriptions",
// "addressBook", "followups" items}], "conversations": [{"account", "version", "chats":
// [{"jid", "unread", "items" in time order}]}], "groups": [{"jid", "name",
// "participants": [[JID, affiliation]]}], "waiting": [{"account", "items"}] (live items
// for accounts without a session), "scriptedPeers", "privateSessions": [{"parties",
// "requester", "responder", "state"}] (their keys stay out), "nextItem",
// "nextResource"}; accounts, conversations and JIDs in sorted order, so that equal states
// export equal. Versions are whole numbers from 1. Presences, connections, forced
// failures, feature versions, media and the item clock are not part of it.
NUVVTALK_EXPORT QJsonObject exportServiceState();
// Replaces the service's state by an exported one: every session is signed out first
// (connectionLost), then everything the export holds is restored, the rest of the state
// left empty. A state that does not read as an export (a wrong type, a bad JID, an
// unknown list kind or key, a version below 1, ...) changes nothing; false, with the
// first bad entry named in `error` ("lists[0].versions.roster: must be a whole number
// from 1"). The import itself is no change for the change handler.
NUVVTALK_EXPORT bool importServiceState(const QJsonObject& state, QString* error = nullptr);
// Called on the application's thread once per event-loop turn in which the service's
// lasting state changed (a login counts: it takes the next resource name), after that
// turn, and at once when a message is about to leave for a session after a change not
// yet reported; null: nobody is called. resetWorld takes it away. The handler answers
// whether it kept the changes: until it does, it is called again before each message,
// and a message that would leave before the changes are kept does not: its session is
// dropped instead (connectionLost, NUVV_DISCONNECT_NETWORK_ERROR), so that what the
// service confirms is always kept, and its client sends again what it was not told of.
NUVVTALK_EXPORT void setServiceChangeHandler(std::function<bool()> handler);

// Adds a live item to those waiting for a signed-out account (oldest first), as the service
// keeps them: a later version of an item, or a later receipt of the same reader where
// nothing of the chat came since, takes the place of the one it outdates, and each sender's
// items wait up to a bound (`fromSender` counts them by bare JID). The place the item took,
// or -1 when it was past its sender's bound. Any thread.
NUVVTALK_EXPORT int addWaitingItem(QList<QJsonObject>& waiting, QHash<QString, int>& fromSender,
                                   const QJsonObject& item);

// What changed in the lasting state since the last call, for a host that stores it by
// parts instead of whole. Before any message leaves the service for a session, the
// change handler runs for the changes made until then, so a host that stores them in it
// has stored what a session is told.
struct ServiceStateChanges
{
    struct Item
    {
        QString account;
        QString chat;
        QString id;
        // Empty once the item is gone.
        QJsonObject item;
    };
    struct ListItem
    {
        QString account;
        // The key of the list in the account's "lists" entry: "roster", "subscriptions",
        // "privacyLists", "addressBook", "contactInfo" or "followups".
        QString list;
        // The item's key in its list: what the service files it under.
        QString id;
        // Empty once the item is gone.
        QJsonObject item;
    };
    struct Waiting
    {
        QString account;
        // The item's place in the account's waiting items, from 0, oldest first.
        int place = 0;
        QJsonObject item;
    };
    // Reset, loaded or imported: the parts below are not all there is; store the export.
    // The entries, waiting items, list versions and list items are then all there are.
    bool whole = false;
    // "format", "nextResource" and "nextItem", as exportServiceState has them.
    QJsonObject parts;
    // The entries of "accounts", "groups", "privateSessions" and "scriptedPeers" added,
    // changed or removed, by part and by the key the export sorts them by (the JID; for a
    // private session its parties joined by a space), as the export has them; null once gone.
    QHash<QString, QHash<QString, QJsonValue>> entries;
    // The accounts whose waiting items all went to a session since the last call: their
    // places count from 0 again, and `waiting` holds those added after.
    QSet<QString> waitingTaken;
    // The waiting items added or replaced.
    QList<Waiting> waiting;
    // The "versions" of the "lists" entries of the accounts whose lists changed.
    QHash<QString, QJsonObject> listVersions;
    // The list items added, changed or removed.
    QList<ListItem> listItems;
    struct Chat
    {
        QString account;
        QString jid;
        // The entry of the account's "chats" with empty "items"; empty once the chat is gone.
        QJsonObject chat;
    };
    // The "conversations" entries of the accounts whose chats or version changed, without
    // "chats"; an empty object for an account that has none left.
    QHash<QString, QJsonObject> conversations;
    // The chats begun, gone or with another unread count.
    QList<Chat> chats;
    // The items added, changed or removed.
    QList<Item> items;
};
// `whole`: the changes are whole, as after an import, whatever changed.
NUVVTALK_EXPORT ServiceStateChanges takeServiceStateChanges(bool whole = false);

// Serves this process's world on a user-only local socket at `path` (absolute; a
// socket file nobody answers at any more is replaced), for sessions of any process of
// the same user: a session made while ZUBB_ENGINE_SOCKET names a socket joins the
// world served there instead of its own process's. Such a session connects with its
// first message to the service and again with the first one after a loss; a loss
// fails a login underway (NUVV_TALK_ERROR_CONNECTION_FAILED) or ends a signed-in
// session (connectionLost, NUVV_DISCONNECT_NETWORK_ERROR). A connection that sends a
// malformed or oversized frame is closed, the others go on. The control calls act on
// the process's own world: dropConnection reaches a session joined through a socket
// only when this process serves it. False, with the reason in `error`, when the
// socket cannot be served (another service answers there, say).
NUVVTALK_EXPORT bool serveWorld(const QString& path, QString* error = nullptr);

// The longest message a socket frame carries, both ways (16 MiB at first); 0 puts that
// back, and so does resetWorld.
NUVVTALK_EXPORT void setFrameLimit(qint64 bytes);

// The next login, whoever makes it, fails with this code; calls queue up.
NUVVTALK_EXPORT void failNextLogin(NUVV_TALK_ERROR_CODE code);
// The next group a signed-in session creates (ITalk::createConversation), whoever makes
// it, is answered with a JID outside the service's domains, as a foreign server would
// answer, and is not made on the service. Once; resetWorld takes it back.
NUVVTALK_EXPORT void answerNextGroupOutsideDomain();
// A group a signed-in session creates (ITalk::createConversation) from a change that
// names a group of the service: the listed people who are not members join that group
// (as ITalk::changeConversation adds them; nobody leaves, its name stays) and the
// answer is that group's JID. Named another account's JID, the new group holds that
// account too, before the listed ones; named nothing or the own JID, the listed ones.
// A group a session makes from the conversation of one of its one-to-one calls, with a
// participant on the telephone domain among the new members, takes that call over: on a
// later turn the call's remote JID becomes the group (conferenceJidChanged) and the
// telephone joins it as a party, connecting, then active. The call stays as it was when
// the group is answered outside the domain.

// Ends a signed-in session's connection as if the network had dropped it.
NUVVTALK_EXPORT void dropConnection(ITalk* session, NUVV_DISCONNECT_REASON reason);
NUVVTALK_EXPORT void dropAllConnections(NUVV_DISCONNECT_REASON reason);
// Paused, the service takes in what every session sends and answers nothing, as a
// stopped process would; going on, it handles what waited, each connection's in order.
// resetWorld lets it go on.
NUVVTALK_EXPORT void setServicePaused(bool paused);
// Ends the connection of every session signed in to the account, through a socket too.
NUVVTALK_EXPORT void dropAccountConnections(const QString& jid, NUVV_DISCONNECT_REASON reason);

// What ITalk::featureVersion answers for a feature (capability bit).
NUVVTALK_EXPORT void setFeatureVersion(int feature, int version);

// A device the simulated machine has.
struct DeviceSpec
{
    QString id;
    QString name;
    bool isDefault = false;
    bool isDefaultCommunication = false;
};

// The devices of one kind; every session's media engine reports devicesChanged on a
// later turn and replaces a device in use that is gone by the default one (or none).
// The world starts with one default device of each kind.
NUVVTALK_EXPORT void setDevices(MEDIA_DEVICE_TYPE kind, const QList<DeviceSpec>& devices);
// A media engine that is not initialised reports no devices.
NUVVTALK_EXPORT void setMediaInitialized(bool initialized);
// The microphone input level (0 to 100) reported while the level monitor is on.
NUVVTALK_EXPORT void setMicLevel(int level);
// Off: alert sounds are not sent to an audio output (the player stays silent; a
// sound played once finishes on a later turn). On by default; without an output
// device the player is silent anyway.
NUVVTALK_EXPORT void setAudioOutputEnabled(bool enabled);
// Whether the engine offers HD quality (IMediaEngine::isHDQualityAvailable); on by default.
NUVVTALK_EXPORT void setHDQualityAvailable(bool available);
// A refused device setter returns false and keeps the device in use; a refused
// volume setter returns false and keeps the volume; an unset volume leaves the
// caller's out value as it was. Kinds: microphone and speaker for volumes.
NUVVTALK_EXPORT void refuseDeviceSetter(MEDIA_DEVICE_TYPE kind, bool refuse);
NUVVTALK_EXPORT void refuseVolumeSetter(MEDIA_DEVICE_TYPE kind, bool refuse);
NUVVTALK_EXPORT void leaveVolumeUnset(MEDIA_DEVICE_TYPE kind, bool unset);
// The size of the camera preview's frames (320x240 at first); odd sizes are fine.
// Preview and call frames carry a pattern that moves from frame to frame.
NUVVTALK_EXPORT void setPreviewFrameSize(int width, int height);

// Calls. A test makes a call on a session's media engine, which reports it with
// callCreated at once; the call then does only what the test scripts: it is
// initiated, parties join with their states and flags, leave with a reason, and the
// call is destroyed. The client's operations on the call are recorded with the
// session's engine calls (accept, reject, hangup, hangupSession, setMuted,
// setVideoMuted, sendDtmf, addParticipant, setConferenceJid) and answered: accept
// only an incoming call, reject an incoming call, hangupSession a live party. A
// setVideoMuted that changes the call's own video reports localVideoMutedChanged.
//
// While a call exists its media engine sends frames about 15 times a second: the
// camera's (localFrameReceived) while the call's own video is not muted, and each
// active party's (frameReceived) while it is neither a telephone nor video-muted,
// each size reported before its first frame. A call is focused when made.
//
// A call that replaces none, made on a signed-in session, leaves a call item (type 7,
// id "call-<call id>-<time>") in the chats of its parties, written by the caller: the
// session's full JID for an outgoing call, the remote JID for an incoming one, the group
// for an incoming group call. It reaches every signed-in session of both parties (of
// every member of a group the account belongs to), the caller's own too, on a later
// turn, and stays in their history. An event the client stores under that id
// (ITalk::storeHistoryEvent) completes the item in the storing account's history: it
// takes the data and keeps its place and time. Every signed-in session of that account
// gets the completed item live (onlineItemReceived, with the data), unless the end says
// another device answered; so does an end the service gives a call no session completed.
struct CallSpec
{
    QString id;
    QString remoteJid;
    bool incoming = false;
    // Starts with the call's own video on.
    bool video = false;
    bool autoAnswer = false;
    bool autoAnswerWithVideo = false;
    QString replacedCallId;
    QSize localFrameSize = QSize(320, 240);
};

struct CallSessionSpec
{
    QString id;
    QString jid;
    bool phone = false;
    bool mixer = false;
    bool remoteVideoMuted = false;
    CALL_SESSION_STATE state = CALL_SESSION_CREATED;
    QSize frameSize = QSize(320, 240);
};

// The engine's answer to placeCall, placeConferenceCall (with participants) and
// joinConferenceCall (with a call id) for a valid JID is true, and an outgoing call to
// that JID (the conversation's for a conference call, the conference's for a join)
// follows with callCreated on a later turn, to be scripted like any other.
//
// Null when `session` is not a simulated session.
NUVVTALK_EXPORT ICallInstance* createCall(ITalk* session, const CallSpec& callScript);
// callInitiated with the call's direction.
NUVVTALK_EXPORT void initiateCall(ICallInstance* call);
// A new live party, reported with sessionAdded; null for an unknown call.
NUVVTALK_EXPORT ICallSession* addCallSession(ICallInstance* call, const CallSessionSpec& callScript);
NUVVTALK_EXPORT void setCallSessionState(ICallSession* session, CALL_SESSION_STATE state);
NUVVTALK_EXPORT void setRemoteVideoMuted(ICallSession* session, bool muted);
// The party leaves the live list and sessionHangup reports it; it may be reported
// again (the engine repeats itself at times).
NUVVTALK_EXPORT void hangupCallSession(ICallInstance* call, ICallSession* session, HANGUP_REASON reason);
// A running group-chat call the engine lists.
struct GroupChatCallSpec
{
    QString conversationJid;
    QString conferenceJid;
    QString callId;
};
// Replaces the session's list of running group-chat calls (activeGroupChatCalls) and
// reports activeGroupChatCallListChanged.
NUVVTALK_EXPORT void setActiveGroupChatCalls(ITalk* session, const QList<GroupChatCallSpec>& calls);

// Without a signal, as the engine changes focus when it replaces calls.
NUVVTALK_EXPORT void setCallFocused(ICallInstance* call, bool focused);
// activeSpeakerChanged; a null session: nobody speaks.
NUVVTALK_EXPORT void setActiveSpeaker(ICallInstance* call, ICallSession* session);
// The engine mutes or unmutes the call's own video and reports localVideoMutedChanged.
NUVVTALK_EXPORT void setLocalVideoMuted(ICallInstance* call, bool muted);
// The call's remote JID becomes `jid`, reported with conferenceJidChanged.
NUVVTALK_EXPORT void changeConferenceJid(ICallInstance* call, const QString& jid);
// sessionForwarded with the target JID and the text.
NUVVTALK_EXPORT void forwardCallSession(ICallInstance* call, ICallSession* session, const QString& target,
                                        const QString& text);
// The size of the next frames of the call's camera (null session) or of a party.
NUVVTALK_EXPORT void setCallFrameSize(ICallInstance* call, ICallSession* session, int width, int height);
// callDestroyed, then the call and its parties are gone.
NUVVTALK_EXPORT void destroyCall(ICallInstance* call);

// Peer-to-peer files. sendFile answers 1 (internal error) for a missing or invalid
// JID, 3 for a path that is not a readable file and 2 for an empty file; otherwise the
// outgoing session follows with fileSharingCreated on a later turn and waits for the
// peer's answer. An offered file arrives with fileSharingCreated at once. Once a file
// is accepted its bytes move on later turns, a piece at a time, each piece reported
// with progress, and the session ends with finished (completed); a received file grows
// under a temporary name beside the path the client accepted it into (that path plus a
// dot and six characters) and takes that path only when whole, never over a file that
// is there; it goes when the session ends otherwise or is destroyed, and a process's
// first engine removes those a killed process left. The client's accept (an incoming file that
// waits, into a path that can be written), reject (an incoming file that waits) and
// cancel (a session that has not ended) are recorded as acceptFile, rejectFile and
// cancelFile and answer 0, else 1; reject ends the session as declined and cancel as
// canceled, on a later turn. Every session's signals are fired through the signal
// objects of every live session of its media engine, as the engine shares them.
//
// An incoming file from `fromJid` with the bytes of a local file, under the name the peer
// gives it (any text, separators too) or, when that is empty, the local file's; null when
// `session` is not a simulated session.
NUVVTALK_EXPORT IFileShareSession* offerFile(ITalk* session, const QString& fromJid, const QString& sourcePath,
                                             const QString& fileName = QString());
// The peer's answer to an outgoing file that waits: accepted, its bytes move;
// otherwise it ends as declined.
NUVVTALK_EXPORT void answerFileShare(IFileShareSession* share, bool accept);
// Ends a session at once with any reason, also one the interface does not name,
// also while its bytes move (then no received file stays, and completed ends as an error).
NUVVTALK_EXPORT void endFileShare(IFileShareSession* share, int reason);
// fileSharingDestroyed, then the session is gone.
NUVVTALK_EXPORT void destroyFileShare(IFileShareSession* share);
// The live sessions of a session's media engine, oldest first.
NUVVTALK_EXPORT QList<IFileShareSession*> fileShareSessions(ITalk* session);
// Bytes moved per piece (64 KiB at first).
NUVVTALK_EXPORT void setFileShareChunkSize(qint64 bytes);
// The journal of the temporary files being received, in the program's data folder, one
// JSON object a line: "path", and "device", "inode" and "born" (birth time in ns, -1 when
// the file system keeps none) as decimal texts. removeLeftoverPartialFiles removes the files
// it names that no live session writes, as the first engine of a process does: only a
// regular file that is still the one noted, wherever it lies; whatever else a line names
// stays, and so does the file of a line of the older form (a percent-encoded path alone).
NUVVTALK_EXPORT QString partialFilesJournal();
NUVVTALK_EXPORT void removeLeftoverPartialFiles();

// Peer media routing. On, the service of this process's world connects one-to-one
// calls (placeCall) and peer-to-peer files (sendFile) between the signed-in sessions
// of two different accounts, joined in the process or through a socket alike; the
// scripting above still works on them. Off (at first, and after resetWorld), a placed
// call or sent file does only what a test scripts. Joins, and conference calls of a
// conversation that is no group of the service's, are always scripted. Everything below
// is reported on later turns of the event loop, never inside the client's own call.
//
// A placed call comes with callCreated as above. When the callee account has a
// signed-in session: callInitiated, then one party (the callee's bare JID, state
// CALL_SESSION_RINGING_REMOTE); when it has none: callInitiated, a party that hangs up
// with HANGUP_NOT_REACHABLE, callDestroyed. Every signed-in session of the callee gets
// an incoming call of its own id (remote JID the caller's full JID, video as placed):
// callCreated, callInitiated, one party (the caller's full JID, CALL_SESSION_CREATED, so
// the call stays Initiating until it is answered). Only the caller's call leaves a call
// item in the chats.
// - accept on one callee session: its party and the caller's go CALL_SESSION_ACTIVE;
//   the callee's other sessions: party hangup HANGUP_ANSWERED_ELSEWHERE, callDestroyed.
// - reject: the caller's party hangs up with HANGUP_REJECTED (HANGUP_BUSY when busy),
//   every callee session's with HANGUP_REJECTED; then callDestroyed.
// - hangup (or hangupSession of the party) on either side: the other side's party
//   hangs up with HANGUP_NORMAL once answered, HANGUP_CANCELED before; the own side's
//   with HANGUP_NORMAL; then callDestroyed.
// - a party's connection lost or signed out: the other side's party hangs up with
//   HANGUP_CONNECTION_LOST, callDestroyed; the session that lost it ends its calls so.
// - either account removes or blocks the other: every one-to-one call between the two
//   ends at once, ringing or running, as if the one who did it had hung up (its sessions
//   HANGUP_NORMAL, or HANGUP_REJECTED for a callee while it rang; the other side's
//   HANGUP_NORMAL once answered, HANGUP_CANCELED before).
//   Only friends whom neither blocked ring each other, and an answer is taken only while
//   that holds; otherwise the call ends, for the caller with HANGUP_NOT_REACHABLE.
//
// A conference call (placeConferenceCall) of a group the caller belongs to rings every
// signed-in session of every other member: the caller's call is initiated with one party
// per member rung (the member's bare JID, CALL_SESSION_RINGING_REMOTE), or hangs up with
// HANGUP_NOT_REACHABLE when no member is signed in; each member session gets an incoming
// call of the group (one party: the caller's bare JID, CALL_SESSION_CREATED).
// - accept on a member session: its caller party goes active and the members who
//   answered before join it (a party each, connecting, then active); the caller's and
//   those members' calls see the new member go active; the member's other sessions hang
//   up with HANGUP_ANSWERED_ELSEWHERE.
// - reject: the member's sessions hang up with HANGUP_REJECTED; the caller's and the
//   joined members' parties of that member with HANGUP_REJECTED (HANGUP_BUSY when busy).
// - hangup on a member session: it ends there; the others' party of that member hangs up
//   with HANGUP_NORMAL. hangupSession of a member's party on the caller's call drops
//   that member alike. A call that nobody is left in or rung by ends for the caller.
// - hangup on the caller's call: every member's call ends (HANGUP_NORMAL once answered,
//   HANGUP_CANCELED while ringing); the caller's with callDestroyed.
// - a connection lost: as a hangup, with HANGUP_CONNECTION_LOST for the others.
// - addParticipant on the caller's call, of a member of the group not in the call: the
//   caller's call gets a party for the member (CALL_SESSION_RINGING_REMOTE) and every
//   signed-in session of the member an incoming call of the group, answered as above;
//   with no session signed in, the party hangs up with HANGUP_NOT_REACHABLE.
//
// A one-to-one call whose party calls setConferenceJid with a group that holds both
// accounts becomes that group's call: on a later turn both sides' calls report the group
// as their remote JID (conferenceJidChanged), every member of the group gets the call's
// item in the group's chat, and from then on the call goes on as a group call the caller
// placed.
//
// setVideoMuted of a party's own video reaches the other parties of the call (from a
// callee only once it answered): its party there reports videoMutedChanged and sends
// frames only while its video is on.
// A sent file comes with fileSharingCreated as above and waits; with no signed-in
// session of the recipient it ends with FILE_SHARING_ERROR. Every signed-in session of
// the recipient gets an incoming file of its own id (remote JID the sender's full JID,
// the file's base name and size) with fileSharingCreated.
// - accept on one recipient session: the recipient's other sessions end with
//   FILE_SHARING_ACCEPTED_ELSEWHERE; the bytes move from the sender's file to the
//   accepting session's in pieces of the serving world's chunk size (at most 1 MiB), a
//   few at a time, each acknowledged by the recipient and reported with progress on
//   both sides; both end with FILE_SHARING_COMPLETED.
// - reject: the sender and every recipient session end with FILE_SHARING_DECLINED.
// - cancel on either side: the other side ends with FILE_SHARING_CANCELED (no partly
//   written file stays).
// - a connection lost or signed out, or a piece that cannot be read or written: the
//   other side ends with FILE_SHARING_ERROR, as does the session that lost it.
// - either account removes or blocks the other: every file between the two, offered or
//   on its way, ends at once with FILE_SHARING_CANCELED on both sides (no partly written
//   file stays); pieces sent after it reach nobody.
//
// The service takes an answer, end, piece or acknowledgement only from a session that
// is a party of that call or file (once answered or accepted, only the session that
// did), a piece only within the chunk size, the file's size and the pieces in flight;
// a piece out of bounds ends the file with FILE_SHARING_ERROR on both sides.
NUVVTALK_EXPORT void setPeerMediaRouting(bool enabled);

// The lists the service keeps for every account, each with a 64-bit version. A
// session asks for a list with the version it holds (ITalk::requestRoster and the
// like); when that differs from the service's, the whole list comes back with the
// service's version, otherwise nothing does.
//
// The contact lists hold what the sessions put there: ITalk::updateRosterItems,
// sendSubscription, updatePrivacyItems, updateContactInfo, updateAddressBookItem and
// updateFollowup change them, and each change reaches the signed-in sessions of the
// accounts it touches as the matching change signal with the list's new version. A
// request (type 1) reaches the contact as subscriptionChanged and puts the contact
// into the asker's roster as pending (state 1); the contact's type 1 or 2 answers it
// (both rosters at state 3), type 4 turns it down. Roster state 4 removes an entry;
// privacy action 1 removes an item; a contact without a field that holds a value is removed.
//
// Blocking (privacy action 2): the service withholds from the blocker whatever the
// blocked account sends it, one-to-one chat items, chat states, calls, peer-to-peer
// files, contact requests and presence, and shows the blocked account nothing of the
// blocker's presence. The blocked sender is not told: its items stay in its own
// history, its calls and files end as to someone offline, its request waits. Nothing
// withheld arrives later; after the block is lifted what is sent next arrives.
//
// Presence: a presence a signed-in session sets (ITalk::setPresence) comes back to that
// session and reaches every signed-in session of the accounts whose roster holds the
// user at state 3 (neither of the two blocking the other), as presenceChanged with the
// resource's full JID and the time; when two accounts become contacts, or a block
// between them is set or lifted, each gets the other's resources as they are then (as
// offline where the presence no longer reaches it). A
// presence carries the engine's version (setFeatureVersion, read when it is set) of each
// capability bit it announces. Others see an invisible presence (7) as offline (0), and
// an offline presence follows when a resource that set one logs out, loses its
// connection or is released. Right after loginCompleted a session receives
// presenceListReceived: the last presence of every signed-in resource of the contacts
// its roster holds at state 3, invisible ones left out (an empty list when none).
enum class EngineList { PrivacyLists, ContactInfo, Roster, AddressBook, Followups, Rooms };

// The version of an account's list on the service; 1 for a list never changed.
NUVVTALK_EXPORT quint64 listVersion(const QString& jid, EngineList list);
// Changes an account's list: its version goes up by one and every session signed in
// to the account receives the whole list with the new version. Returns that version.
NUVVTALK_EXPORT quint64 changeList(const QString& jid, EngineList list);

// Server messages to every session signed in to the account: a notification word
// (ITalk::notificationReceived), an XML notification (xmlNotificationReceived) and a
// system message with its subject (systemMessageArrived).
NUVVTALK_EXPORT void sendNotification(const QString& jid, const QString& text);
NUVVTALK_EXPORT void sendXmlNotification(const QString& jid, const QString& xml);
NUVVTALK_EXPORT void sendSystemMessage(const QString& jid, const QString& subject, const QString& message);

// The lines of an API log file a session wrote (ITalk::setFirstApiLogFile: its
// traffic with the service; setSecondApiLogFile: the client's calls), decrypted with
// the key given to ITalk::setApiLogKey (empty: none was given). A session asks for a
// rotation (apiLogFilesRotationNeeded) once either file reaches its size limit.
NUVVTALK_EXPORT QStringList readApiLog(const QString& path, const QByteArray& key);

// One line of an API log file as it lies on the disk: the byte it starts at, its length with
// its line end, and its text; a null text when it does not decrypt with the key (damaged,
// written under another key, or no line the session wrote).
struct ApiLogLine
{
    qint64 offset = 0;
    qint64 size = 0;
    QString text;
};
// Every line of the file, readable or not, in order; none when it cannot be opened.
NUVVTALK_EXPORT QList<ApiLogLine> readApiLogLines(const QString& path, const QByteArray& key);

// Chat timelines. The service keeps each account's items of each conversation in time
// order and stamps every item it posts from its item clock: the system clock unless a
// test sets it (resetWorld goes back to the system clock). Items posted within one
// millisecond get consecutive milliseconds; setting the clock back stamps the next items
// with the earlier time, so they fall between stored ones.
//
// - A member change of a group (ITalk::changeConversation) posts a change item
//   (ITEM_CONVERSATION_CHANGE; joining members with affiliation 2, leaving ones with 0)
//   and a rename (ITalk::renameConversation) a rename item, authored by the changing
//   account's bare JID, into the timeline of every member, the leaving ones included:
//   live and in history.
// - Reading a conversation (ITalk::markConversationRead) sends its other participants a
//   read receipt (ITEM_SEEN) naming the reader, with the time of reading; reading every
//   conversation (no JID) does so for those that had unread items. Receipts stay out of
//   history.
// - Every posted item reaches the signed-in sessions of the accounts it goes to also as
//   their conversation with that item as its last one and its unread count
//   (conversationCreatedOrRemoved, created, with the account's next conversation version).
// - A live item (not a chat state) for an account that no session is signed in to,
//   signed out or disconnected, waits. At the account's next login the session that
//   signs in receives all of them at once, oldest first, each with the time it was
//   posted, as pendingOnlineItemReceived.
NUVVTALK_EXPORT void setClock(const QDateTime& utc);
NUVVTALK_EXPORT void advanceClock(qint64 ms);
NUVVTALK_EXPORT void resetClock();

// An account (made when missing, with a random password) that answers every message
// it is sent with a message of the same text, and every cloud file with the same file,
// on a later turn.
NUVVTALK_EXPORT void addScriptedPeer(const QString& jid);

// Every session made by CreateNuvvTalk and not yet released, oldest first, for
// firing their signals.
NUVVTALK_EXPORT QList<ITalk*> sessions();

// Everything the client called on a session and its media engine, in order, while
// recording is on. It is off until a test or script switches it on: a client in use keeps
// no record of its calls.
NUVVTALK_EXPORT void recordEngineCalls(bool on);
NUVVTALK_EXPORT QList<EngineCall> engineCalls(const ITalk* session);
NUVVTALK_EXPORT QList<EngineCall> engineCalls(const ITalk* session, const QString& operation);
NUVVTALK_EXPORT void clearEngineCalls(ITalk* session);

// Private sessions run between two accounts through ITalk::sendPrivateSessionState:
// a device requests one (state 1) in the conversation of a contact (its bare JID, or
// one device's full JID), a device of the contact answers (any state but 0, 1 and 4),
// and either side ends it (4). Every signed-in session of both accounts receives each
// step as privateSessionNotification: the conversation is the other account, the
// author the device that made the step, the recipient the other party's device (the
// contact's bare JID while a request is unanswered), the mode 14. Steps that do not
// fit the pair's session (an answer without request, an ending without session, an
// unknown contact) are dropped, as is a request to anyone but a friend who has not
// blocked the asker.
//
// The next stream cipher that a session sets up (ITalk::initStreamEncryption) fails
// its update after `updates` good ones, respectively fails its finish. Every private
// session gets its own AES-128-CTR key from the service when it is accepted, sent with
// the accepting step to the devices of both parties (wherever the service runs); a
// device uses it until a later session's key replaces it.
// The private session that runs between two accounts (bare JIDs), established by devices
// signed in since the service started: an id of its own, which no other session has;
// empty when none runs. Any thread, once the world exists.
NUVVTALK_EXPORT QString runningPrivateSession(const QString& jid, const QString& peer);
// Called on the application's thread with a running session's id when it ends: a party
// ends it, a new request replaces it, or one of its devices signs out or goes. A service
// that starts again runs none of the sessions it had. Null: nobody is called. resetWorld
// takes it away.
NUVVTALK_EXPORT void setPrivateSessionEndHandler(std::function<void(const QString& session)> handler);

NUVVTALK_EXPORT void failNextStreamUpdate(int updates = 0);
NUVVTALK_EXPORT void failNextStreamFinish();

// Blocks taken from NuvvTalk_Allocator and not yet given back.
NUVVTALK_EXPORT std::size_t liveBlockCount();
// After the next `after` allocations of the engine heap, `count` allocations fail.
NUVVTALK_EXPORT void failAllocations(int count, int after = 0);

} // namespace sim
} // namespace nuvv

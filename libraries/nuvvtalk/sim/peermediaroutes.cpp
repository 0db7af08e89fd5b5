/*
 * Routes calls, group calls and files between signed-in connections on the service's side. A route
 * is kept under a key, the connection that began it and the id chosen there, and handle() turns a
 * message into that key, tries the group calls first and then picks a one-to-one or file handler.
 * Handlers check the sender's part in the route before they change or forward anything, and tell()
 * puts the key into the receiver's terms. Ending takes the route out of its table before the
 * parties hear of it; lost connections and ended relations go through the same ending functions.
 */
#include "sim/peermediaroutes.h"

#include "nuvv/types.h"
#include "sim/chatprotocol.h"
#include "sim/chatservice.h"
#include "sim/jid.h"
#include "sim/mediaprotocol.h"
#include "sim/mediaworld.h"
#include "sim/protocol.h"
#include "sim/service.h"
#include "sim/serviceconnection.h"
#include "sim/world.h"

#include <QJsonArray>
#include <QTimer>

#include <iterator>

namespace nuvv::sim {

namespace {

namespace media = mediaprotocol;

// No party to tell.
const int nobody = -1;


// The recipient sees the name only, never a path of the sender's choosing.
QString routedFileName(const QString& name)
{
    // Both kinds of separator are cut in turn: "a/b\c.txt" becomes "b\c.txt" and then "c.txt". A
    // name that ends in a separator leaves nothing and becomes "file".
    const QString base = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    return base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..") ? QStringLiteral("file") : base;
}

QSet<int> connectionsIn(const QHash<int, QString>& parties)
{
    QSet<int> connections;
    for (auto it = parties.cbegin(); it != parties.cend(); ++it)
        connections.insert(it.key());
    return connections;
}

} // namespace

PeerMediaRoutes::PeerMediaRoutes(Service* service)
    : m_service(service)
{
}

void PeerMediaRoutes::setEnabled(bool enabled)
{
    // Switching off drops the routes without a word to their parties.
    m_enabled = enabled;
    if (!enabled)
        clear();
}

void PeerMediaRoutes::clear()
{
    m_calls.clear();
    m_groupCalls.clear();
    m_joins.clear();
    m_turnedAway.clear();
    m_files.clear();
}

PeerMediaRoutes::Key PeerMediaRoutes::keyOf(const ServiceConnection& from, const QJsonObject& message)
{
    // Connection 7 places id "a" without an origin, which gives (7, "a"). Connection 9 answers
    // with origin 7 and the same id and reaches the same route. An origin of zero or less counts
    // as missing.
    const int origin = message.value(media::origin).toInt(0);
    return {origin > 0 ? origin : from.id(), message.value(media::id).toString()};
}

// The connections signed in to the account a message goes to; none for the sender's own,
// and none of an account that blocked the sender: to the sender it is as if offline.
QSet<int> PeerMediaRoutes::peersOf(const ServiceConnection& from, const QJsonObject& message) const
{
    const Jid jid(message.value(media::to).toString().toUtf8().constData());
    QSet<int> peers;
    if (!jid.isValid() || jid.bareText() == from.user() || !m_service->chat()->reaches(from.user(), jid.bareText()))
        return peers;
    for (const ServiceConnection* connection : m_service->connectionsOf(jid.bareText()))
        peers.insert(connection->id());
    return peers;
}

void PeerMediaRoutes::tell(int connection, const Key& key, QJsonObject message) const
{
    ServiceConnection* party = m_service->connection(connection);
    if (!party)
        return;
    // One who joined a running call knows it under the key of its own placing, the others under
    // the route's key. The origin is added only when the receiver did not begin what the key
    // names, which matches how its side reads a missing origin.
    const Key named = namedFor(connection, key);
    message.insert(media::id, named.second);
    if (connection != named.first)
        message.insert(media::origin, named.first);
    party->send(message);
}

void PeerMediaRoutes::tellAll(const QSet<int>& connections, const Key& key, const QJsonObject& message) const
{
    for (int connection : connections)
        tell(connection, key, message);
}

void PeerMediaRoutes::handle(const ServiceConnection& from, const QJsonObject& message)
{
    if (!m_enabled)
        return;
    const QString op = message.value(protocol::op).toString();
    const Key own = keyOf(from, message);
    // A session that joined a running group call goes on using its own id; m_joins leads from
    // there to the route. All other keys stand for themselves.
    const Key key = m_joins.value(own, own);
    if (key.second.isEmpty())
        return;
    // handleGroupCall() returns false for whatever does not concern a running group call, and the
    // same operation then falls through to the one-to-one handlers. It therefore has to come
    // before them.
    if (op == media::callPlace && message.value(media::conference).toBool())
        placeGroupCall(from, message);
    else if (handleGroupCall(from.id(), key, op, message))
        return;
    else if (op == media::callPlace)
        placeCall(from, message);
    else if (op == media::callAccept)
        acceptCall(from.id(), key, message);
    else if (op == media::callReject)
        rejectCall(from.id(), key, message);
    else if (op == media::callHangup)
        hangupCall(from.id(), key);
    else if (op == media::callConference)
        conferCall(from.id(), key, message);
    else if (op == media::callVideo)
        forwardToOtherSide(from.id(), key,
                           {{protocol::op, media::callVideo}, {media::video, message.value(media::video).toBool()}});
    else if (op == media::callHold)
        forwardToOtherSide(from.id(), key,
                           {{protocol::op, media::callHold}, {media::held, message.value(media::held).toBool()}});
    else if (op == media::fileOffer)
        offerFile(from, message);
    else if (op == media::fileAccept)
        acceptFile(from.id(), key);
    else if (op == media::fileEnd)
        endFileByParty(from.id(), key, message);
    else if (op == media::filePiece)
        forwardPiece(from.id(), key, message);
    else if (op == media::fileAck)
        forwardAck(from.id(), key);
}

// A session starts with no calls listed.
void PeerMediaRoutes::signedIn(ServiceConnection& connection) const
{
    const QJsonObject calls = groupCallsOf(connection.user());
    if (m_enabled && !calls.value(media::calls).toArray().isEmpty())
        connection.send(calls);
}

void PeerMediaRoutes::groupChanged(const QString& group, const QStringList& accounts) const
{
    // The lists are built for each account by present membership, so one who is no longer in the
    // group gets a list without its call.
    if (!runningCallOf(group).second.isEmpty())
        tellGroupCallsTo(accounts);
}

void PeerMediaRoutes::leave(int connection)
{
    // The loops run over copies of the keys, since ending a route removes it from the table.
    const QList<Key> calls = m_calls.keys();
    for (const Key& key : calls) {
        CallRoute& route = m_calls[key];
        if (route.caller == connection) {
            // With the caller set to nobody, only the callees are told, and they hear that the
            // connection was lost.
            route.caller = nobody;
            endCall(key, nobody, HANGUP_CONNECTION_LOST);
        } else if (route.callees.remove(connection) && (route.answered || route.callees.isEmpty())) {
            // Reached when the one who answered is gone or the last ringing device is. With
            // devices 4 and 5 ringing, the loss of 4 alone lets 5 ring on.
            endCall(key, HANGUP_CONNECTION_LOST, nobody);
        }
    }
    const QList<Key> groupCalls = m_groupCalls.keys();
    for (const Key& key : groupCalls) {
        GroupRoute& route = m_groupCalls[key];
        if (route.caller == connection) {
            callerLeft(key, HANGUP_CONNECTION_LOST);
        } else if (route.joined.contains(connection)) {
            joinedMemberLeft(key, route.joined.take(connection), HANGUP_CONNECTION_LOST);
        } else if (route.ringing.contains(connection)) {
            const QString member = route.ringing.take(connection);
            // A member may ring on several devices and has left only when none of them rings any
            // longer.
            if (!route.ringing.values().contains(member))
                memberLeft(key, member, HANGUP_CONNECTION_LOST);
        }
    }
    for (auto it = m_joins.begin(); it != m_joins.end();)
        it = it.key().first == connection ? m_joins.erase(it) : std::next(it);
    m_turnedAway.remove(connection);
    const QList<Key> files = m_files.keys();
    for (const Key& key : files) {
        // The same rule as for calls: an offer stays open while another device of the recipient
        // can still accept it.
        FileRoute& route = m_files[key];
        if (route.sender == connection) {
            route.sender = nobody;
            endFile(key, nobody, FILE_SHARING_ERROR);
        } else if (route.recipients.remove(connection) && (route.accepted || route.recipients.isEmpty())) {
            endFile(key, FILE_SHARING_ERROR, nobody);
        }
    }
}

void PeerMediaRoutes::relationEnded(const QString& actor, const QString& other)
{
    const QList<Key> calls = m_calls.keys();
    for (const Key& key : calls) {
        // Telephone calls have no callees and are passed over, since no account stands on their
        // other side.
        const auto route = m_calls.constFind(key);
        if (route == m_calls.constEnd() || route->callees.isEmpty())
            continue;
        const QString caller = userOf(route->caller);
        // The callees of a route are devices of one account, so the first of them names it.
        const QString callee = userOf(*route->callees.cbegin());
        const int otherSide = route->answered ? HANGUP_NORMAL : HANGUP_CANCELED;
        // A callee who ends the ringing so declined it: no missed call on that side.
        if (caller == actor && callee == other)
            endCall(key, HANGUP_NORMAL, otherSide);
        else if (caller == other && callee == actor)
            endCall(key, otherSide, route->answered ? HANGUP_NORMAL : HANGUP_REJECTED);
    }
    // A file between the two, offered or on its way, ends as if the actor had canceled it.
    const QSet<QString> parties{actor, other};
    const QList<Key> files = m_files.keys();
    for (const Key& key : files) {
        const auto route = m_files.constFind(key);
        if (route == m_files.constEnd() || route->recipients.isEmpty())
            continue;
        // Compared as sets, so it does not matter which of the two sends the file.
        if (QSet<QString>{userOf(route->sender), userOf(*route->recipients.cbegin())} == parties)
            endFile(key, FILE_SHARING_CANCELED, FILE_SHARING_CANCELED);
    }
}

// Calls.

QString PeerMediaRoutes::userOf(int connection) const
{
    // Empty for a connection that is gone, so callers compare against the name without a null
    // check.
    const ServiceConnection* party = m_service->connection(connection);
    return party ? party->user() : QString();
}

// Only a friend rings: to someone who removed or never accepted the caller, or whom the
// caller removed, it is as if that person were offline; so it is between two of whom one
// blocked the other.
bool PeerMediaRoutes::mayCall(const QString& caller, const QString& callee) const
{
    const ContactLists& lists = m_service->contactLists();
    return lists.areFriends(caller, callee) && !lists.blocks(callee, caller) && !lists.blocks(caller, callee);
}

void PeerMediaRoutes::placeCall(const ServiceConnection& from, const QJsonObject& message)
{
    // The key uses the connection itself and not an origin from the message, so a session places
    // calls only in its own name. A second placing with the same id is ignored.
    const Key key(from.id(), message.value(media::id).toString());
    if (m_calls.contains(key))
        return;
    // Tested before the friend check, as a telephone number is no account with a contact list.
    if (isTelephone(message)) {
        ringTelephone(key);
        return;
    }
    CallRoute route;
    route.caller = from.id();
    const QString callee = Jid(message.value(media::to).toString().toUtf8().constData()).bareText();
    // For someone who may not call, the callees stay empty, and the answer is the one given when
    // nobody is signed in.
    if (mayCall(from.user(), callee))
        route.callees = peersOf(from, message);
    if (route.callees.isEmpty()) {
        tell(from.id(), key, {{protocol::op, media::callEnded}, {media::reason, HANGUP_NOT_REACHABLE}});
        return;
    }
    m_calls.insert(key, route);
    tell(from.id(), key, {{protocol::op, media::callRinging}});
    tellAll(route.callees, key,
            {{protocol::op, media::callIncoming},
             {media::from, from.fullJid()},
             {media::video, message.value(media::video).toBool()}});
}

bool PeerMediaRoutes::isTelephone(const QJsonObject& message)
{
    const Jid jid(message.value(media::to).toString().toUtf8().constData());
    return jid.isValid() && jid.bareText().section(QLatin1Char('@'), 1) == QLatin1String(media::telephoneDomain);
}

// The telephone party rings for a while and answers, unless the caller hung up first.
void PeerMediaRoutes::ringTelephone(const Key& key)
{
    CallRoute route;
    // The callees stay empty: nobody else can answer or reject, only the caller can hang up, and
    // conferCall() refuses the call.
    route.caller = key.first;
    m_calls.insert(key, route);
    tell(key.first, key, {{protocol::op, media::callRinging}});
    QTimer::singleShot(media::telephoneRingMs, m_service, [this, key] {
        // The route is searched for again when the timer fires, since a hangup in the meantime has
        // removed it.
        const auto ringing = m_calls.find(key);
        if (ringing == m_calls.end() || ringing->answered)
            return;
        ringing->answered = true;
        tell(key.first, key, {{protocol::op, media::callActive}});
    });
}

void PeerMediaRoutes::acceptCall(int from, const Key& key, const QJsonObject& message)
{
    // The first device to accept wins. A later accept finds the call answered and is dropped.
    auto route = m_calls.find(key);
    if (route == m_calls.end() || route->answered || !route->callees.contains(from))
        return;
    // The relation is what it is now, not what it was when the call was placed.
    if (!mayCall(userOf(route->caller), userOf(from))) {
        // The caller hears the same reason as for someone offline, while the callee's devices get
        // a plain end.
        endCall(key, HANGUP_NOT_REACHABLE, HANGUP_NORMAL);
        return;
    }
    route->answered = true;
    m_service->chat()->callAnswered(key, userOf(from));
    // The accepting device is taken out so that the rest can be told, then put back alone. With
    // callees 4 and 5 and an accept from 5, device 4 hears "answered elsewhere" and the set
    // becomes {5}; later messages and the hangup then reach that device only.
    route->callees.remove(from);
    tellAll(route->callees, key, {{protocol::op, media::callEnded}, {media::reason, HANGUP_ANSWERED_ELSEWHERE}});
    route->callees = {from};
    tell(from, key, {{protocol::op, media::callActive}});
    tell(route->caller, key, {{protocol::op, media::callActive}, {media::video, message.value(media::video).toBool()}});
}

void PeerMediaRoutes::rejectCall(int from, const Key& key, const QJsonObject& message)
{
    const auto route = m_calls.constFind(key);
    if (route == m_calls.constEnd() || route->answered || !route->callees.contains(from))
        return;
    // One device speaks for the account: the ringing ends on all its devices as rejected, while
    // the caller can tell busy from rejected.
    endCall(key, message.value(media::busy).toInt() != 0 ? HANGUP_BUSY : HANGUP_REJECTED, HANGUP_REJECTED);
}

// Whoever hangs up hears it as a normal end; the other side as canceled while it rang.
void PeerMediaRoutes::hangupCall(int from, const Key& key)
{
    const auto route = m_calls.find(key);
    if (route == m_calls.end())
        return;
    // Worked out before endCall() removes the route that `route` points into.
    const int otherSide = route->answered ? HANGUP_NORMAL : HANGUP_CANCELED;
    if (from == route->caller) {
        endCall(key, HANGUP_NORMAL, otherSide);
    } else if (route->callees.remove(from)) {
        // The device that hung up is already out of the callees, so it is told here on its own.
        // endCall() then gives the caller and any devices still ringing the other reason. A
        // connection with no part in the call changes nothing.
        tell(from, key, {{protocol::op, media::callEnded}, {media::reason, HANGUP_NORMAL}});
        endCall(key, otherSide, otherSide);
    }
}

void PeerMediaRoutes::endCall(const Key& key, int reasonForCaller, int reasonForCallees)
{
    // Taken out before anyone is told. A reason of nobody means that side gets no message, yet the
    // chat service still needs a reason for it and gets a lost connection.
    const CallRoute route = m_calls.take(key);
    // A party that left lost the connection.
    m_service->chat()->callEnded(key, reasonForCaller != nobody ? reasonForCaller : HANGUP_CONNECTION_LOST,
                                 reasonForCallees != nobody ? reasonForCallees : HANGUP_CONNECTION_LOST);
    if (reasonForCaller != nobody)
        tell(route.caller, key, {{protocol::op, media::callEnded}, {media::reason, reasonForCaller}});
    if (reasonForCallees != nobody)
        tellAll(route.callees, key, {{protocol::op, media::callEnded}, {media::reason, reasonForCallees}});
}

void PeerMediaRoutes::conferCall(int from, const Key& key, const QJsonObject& message)
{
    const auto call = m_calls.constFind(key);
    // Either side may turn the call into a group's call, but a telephone call, which has no
    // callees, cannot become one.
    if (call == m_calls.constEnd() || (from != call->caller && !call->callees.contains(from)) || call->callees.isEmpty())
        return;
    const Jid group(message.value(media::group).toString().toUtf8().constData());
    const QStringList members = group.isValid() ? m_service->chat()->members(group.bareText()) : QStringList();
    ServiceConnection* caller = m_service->connection(call->caller);
    if (!caller || !members.contains(caller->user()))
        return;
    GroupRoute route;
    route.caller = call->caller;
    route.group = group.bareText();
    // The new route is completed and checked before the tables change, so a callee from outside
    // the group leaves the one-to-one call as it was. Those who answered count as joined, the rest
    // go on ringing.
    for (int callee : call->callees) {
        const ServiceConnection* party = m_service->connection(callee);
        if (!party || !members.contains(party->user()))
            return;
        (call->answered ? route.joined : route.ringing).insert(callee, party->user());
    }
    // The route moves to the other table under the same key, so both sides keep their ids and
    // their next messages go to handleGroupCall().
    m_calls.erase(call);
    m_groupCalls.insert(key, route);
    tellGroupCalls(route.group);
    const QJsonObject conference{{protocol::op, media::callConference}, {media::group, route.group}};
    tell(route.caller, key, conference);
    tellAll(connectionsIn(route.joined) + connectionsIn(route.ringing), key, conference);
    // The chat service is told of the start in the caller's name, as an outgoing call in the
    // group's conversation with this call's id.
    m_service->chat()->handle(caller->user(), caller->fullJid(),
                              {{protocol::op, chatprotocol::callStart},
                               {chatprotocol::id, key.second},
                               {chatprotocol::conversation, route.group},
                               {chatprotocol::incoming, false}},
                              caller);
}

void PeerMediaRoutes::forwardToOtherSide(int from, const Key& key, const QJsonObject& message)
{
    const auto call = m_calls.constFind(key);
    if (call == m_calls.constEnd())
        return;
    // The caller's signals reach the callees even while they ring; a callee's reach the caller
    // only once the call is answered.
    if (from == call->caller)
        tellAll(call->callees, key, message);
    else if (call->answered && call->callees.contains(from))
        tell(call->caller, key, message);
}

// Group calls.

bool PeerMediaRoutes::placeGroupCall(const ServiceConnection& from, const QJsonObject& message)
{
    const Key key(from.id(), message.value(media::id).toString());
    const Jid group(message.value(media::to).toString().toUtf8().constData());
    const QStringList members = group.isValid() ? m_service->chat()->members(group.bareText()) : QStringList();
    // A conference of no group the service keeps stays as the test scripts it.
    if (members.isEmpty() || m_calls.contains(key) || m_groupCalls.contains(key))
        return false;
    // Someone outside the group rings nobody in it.
    if (!members.contains(from.user())) {
        tell(from.id(), key, {{protocol::op, media::callEnded}, {media::reason, HANGUP_NOT_REACHABLE}});
        return true;
    }
    // A group has one call: a second would ring those in the first and end theirs.
    const Key running = runningCallOf(group.bareText());
    // Placing a call to a group whose call is running turns into joining that call.
    if (!running.second.isEmpty()) {
        joinGroupCall(from, key, running);
        return true;
    }
    GroupRoute route;
    route.caller = from.id();
    route.group = group.bareText();
    QJsonArray rung;
    for (const QString& member : members) {
        // A member who blocked the caller is not rung; the group still holds both.
        if (member == from.user() || m_service->contactLists().blocks(member, from.user()))
            continue;
        const QList<ServiceConnection*> sessions = m_service->connectionsOf(member);
        // Ringing is kept by connection, the list for the caller by member: someone signed in on
        // two devices gives two entries in `ringing` and one name in `rung`.
        for (const ServiceConnection* session : sessions)
            route.ringing.insert(session->id(), member);
        if (!sessions.isEmpty())
            rung.append(member);
    }
    if (route.ringing.isEmpty()) {
        tell(from.id(), key, {{protocol::op, media::callEnded}, {media::reason, HANGUP_NOT_REACHABLE}});
        return true;
    }
    // The route must be in the table before the lists go out, since groupCallsOf() reads them from
    // there.
    m_groupCalls.insert(key, route);
    tellGroupCalls(route.group);
    tell(from.id(), key, {{protocol::op, media::callRinging}, {media::members, rung}});
    tellAll(connectionsIn(route.ringing), key,
            {{protocol::op, media::callIncoming},
             {media::from, from.user()},
             {media::group, group.bareText()},
             {media::video, false}});
    return true;
}

PeerMediaRoutes::Key PeerMediaRoutes::runningCallOf(const QString& group) const
{
    // No running call gives a key with an empty id, which is what callers test for.
    for (auto it = m_groupCalls.cbegin(); it != m_groupCalls.cend(); ++it) {
        if (it->group == group)
            return it.key();
    }
    return {};
}

QJsonObject PeerMediaRoutes::groupCallsOf(const QString& account) const
{
    QJsonArray calls;
    for (auto it = m_groupCalls.cbegin(); it != m_groupCalls.cend(); ++it) {
        // The list is complete for the account: it replaces what a session knew before, so a call
        // missing from it is over for that session.
        if (m_service->chat()->members(it->group).contains(account))
            calls.append(QJsonArray{it->group, it.key().second});
    }
    return {{protocol::op, media::groupCalls}, {media::calls, calls}};
}

void PeerMediaRoutes::tellGroupCalls(const QString& group) const
{
    tellGroupCallsTo(m_service->chat()->members(group));
}

void PeerMediaRoutes::tellGroupCallsTo(const QStringList& accounts) const
{
    for (const QString& account : accounts) {
        // Built for each account, since the members of one group may belong to different other
        // groups.
        const QJsonObject calls = groupCallsOf(account);
        for (ServiceConnection* session : m_service->connectionsOf(account))
            session->send(calls);
    }
}

void PeerMediaRoutes::joinGroupCall(const ServiceConnection& from, const Key& own, const Key& key)
{
    GroupRoute& route = m_groupCalls[key];
    const QString member = from.user();
    // An account takes part on one device at a time.
    if (userOf(route.caller) == member || route.joined.values().contains(member)) {
        m_turnedAway.insert(from.id(), own.second);
        tell(from.id(), own, {{protocol::op, media::callEnded}, {media::reason, HANGUP_ANSWERED_ELSEWHERE}});
        return;
    }
    // The link has to exist before the first message to the joiner. If connection 8 places "y"
    // while (3, "x") runs, (8, "y") leads to (3, "x"), and 8 is then told about "y" without an
    // origin while the others hear of "x".
    m_joins.insert(own, key);
    stopRinging(key, route, member, HANGUP_ANSWERED_ELSEWHERE);
    // The caller may have left a call that goes on without it.
    const QString caller = userOf(route.caller);
    // The ringing message names those already in the call so that the joiner's side creates their
    // parties; the active messages that follow bring them up one by one.
    QJsonArray inCall;
    if (!caller.isEmpty())
        inCall.append(caller);
    for (const QString& joined : qAsConst(route.joined))
        inCall.append(joined);
    tell(from.id(), key, {{protocol::op, media::callRinging}, {media::members, inCall}});
    // joinMember() introduces only those in `joined`, and the caller is not among them, so it is
    // announced here.
    if (!caller.isEmpty())
        tell(from.id(), key, {{protocol::op, media::callActive}, {media::member, caller}});
    // Her item runs again before her stretch in the call begins.
    m_service->chat()->callJoined(key, member);
    joinMember(key, route, from.id(), member);
}

void PeerMediaRoutes::joinMember(const Key& key, GroupRoute& route, int connection, const QString& member)
{
    // The newcomer and each member already in the call are told of each other. The newcomer is
    // inserted only afterwards, or it would be told of itself, and the caller is told separately
    // below.
    for (auto it = route.joined.cbegin(); it != route.joined.cend(); ++it) {
        tell(connection, key, {{protocol::op, media::callActive}, {media::member, it.value()}});
        tell(it.key(), key, {{protocol::op, media::callActive}, {media::member, member}});
    }
    route.joined.insert(connection, member);
    m_service->chat()->callAnswered(key, member);
    tell(route.caller, key, {{protocol::op, media::callActive}, {media::member, member}});
}

PeerMediaRoutes::Key PeerMediaRoutes::namedFor(int connection, const Key& key) const
{
    // The reverse of the lookup in handle(): from the route back to the name this connection gave
    // it. Someone who was rung has no entry and uses the route's key.
    for (auto it = m_joins.cbegin(); it != m_joins.cend(); ++it) {
        if (it.key().first == connection && it.value() == key)
            return it.key();
    }
    return key;
}

void PeerMediaRoutes::forgetJoin(int connection, const Key& key)
{
    // For a member who was rung, namedFor() returns the route's own key, which m_joins does not
    // hold, and nothing is removed.
    m_joins.remove(namedFor(connection, key));
}

bool PeerMediaRoutes::handleGroupCall(int from, const Key& key, const QString& op, const QJsonObject& message)
{
    // Other operations, hold among them, return false and go on to the one-to-one handlers. An
    // operation from this list on a running group call returns true even when it had no effect, so
    // it is not tried twice.
    const bool callOp = op == media::callAccept || op == media::callReject || op == media::callHangup
        || op == media::callAdd || op == media::callVideo;
    const auto route = m_groupCalls.constFind(key);
    if (!callOp || route == m_groupCalls.constEnd())
        return false;
    if (op == media::callAccept) {
        acceptGroupCall(from, key);
    } else if (op == media::callReject && route->ringing.contains(from)) {
        // Busy is for those in the call; the member's own devices all stop with a plain rejection.
        const int reason = message.value(media::busy).toInt() != 0 ? HANGUP_BUSY : HANGUP_REJECTED;
        // Before the decline, which may end the call.
        m_service->chat()->callDeclined(key, route->ringing.value(from));
        // value() gives a copy of the name, so it outlives the ringing entry that stopRinging()
        // erases.
        declineGroupCall(key, route->ringing.value(from), HANGUP_REJECTED, reason);
    } else if (op == media::callHangup) {
        hangupGroupCall(from, key, message);
    } else if (op == media::callAdd) {
        addGroupMember(from, key, message);
    } else if (op == media::callVideo && (from == route->caller || route->joined.contains(from))) {
        const ServiceConnection* sender = m_service->connection(from);
        // Those who only ring are left out, as is the sender. A caller who already left is nobody
        // and is passed over by tell().
        QSet<int> others = connectionsIn(route->joined) + QSet<int>{route->caller};
        others.remove(from);
        if (sender) {
            tellAll(others, key,
                    {{protocol::op, media::callVideo},
                     {media::member, sender->user()},
                     {media::video, message.value(media::video).toBool()}});
        }
    }
    return true;
}

void PeerMediaRoutes::acceptGroupCall(int from, const Key& key)
{
    GroupRoute& route = m_groupCalls[key];
    if (!route.ringing.contains(from))
        return;
    // The accepting device leaves `ringing` first, so that stopRinging() reaches only the member's
    // other devices.
    const QString member = route.ringing.take(from);
    stopRinging(key, route, member, HANGUP_ANSWERED_ELSEWHERE);
    // Without a member this brings up the caller's party at the answering session; joinMember()
    // then names the others in the call. A caller who leaves clears `ringing`, so there is still a
    // caller whenever someone accepts.
    tell(from, key, {{protocol::op, media::callActive}});
    joinMember(key, route, from, member);
}

void PeerMediaRoutes::addGroupMember(int from, const Key& key, const QJsonObject& message)
{
    GroupRoute& route = m_groupCalls[key];
    const ServiceConnection* caller = m_service->connection(route.caller);
    const QString member = Jid(message.value(media::member).toString().toUtf8().constData()).bareText();
    // Only the caller adds, and only a member of the group who is neither the caller, nor in the
    // call, nor ringing already.
    if (from != route.caller || !caller || member == caller->user()
        || !m_service->chat()->members(route.group).contains(member) || route.joined.values().contains(member)
        || route.ringing.values().contains(member))
        return;
    // Sent before it is known whether anyone can be rung: the caller's side creates the party on
    // this message, and the end for an unreachable member needs that party to act on.
    tell(route.caller, key, {{protocol::op, media::callRinging}, {media::member, member}});
    // A member who blocked the caller is treated like one without a session, so the caller gets
    // the same answer in both cases.
    const QList<ServiceConnection*> sessions = m_service->contactLists().blocks(member, caller->user())
        ? QList<ServiceConnection*>()
        : m_service->connectionsOf(member);
    if (sessions.isEmpty()) {
        tell(route.caller, key,
             {{protocol::op, media::callEnded}, {media::member, member}, {media::reason, HANGUP_NOT_REACHABLE}});
        return;
    }
    // The new devices are gathered apart from `ringing`, which may hold others that must not get a
    // second incoming call.
    QSet<int> rung;
    for (const ServiceConnection* session : sessions) {
        route.ringing.insert(session->id(), member);
        rung.insert(session->id());
    }
    tellAll(rung, key,
            {{protocol::op, media::callIncoming},
             {media::from, caller->user()},
             {media::group, route.group},
             {media::video, false}});
}

void PeerMediaRoutes::stopRinging(const Key& key, GroupRoute& route, const QString& member, int reason) const
{
    // Stops all devices of one member and leaves the others ringing. Only those devices hear of
    // it; telling the rest of the call is left to whoever calls this.
    for (auto it = route.ringing.begin(); it != route.ringing.end();) {
        if (it.value() != member) {
            ++it;
            continue;
        }
        tell(it.key(), key, {{protocol::op, media::callEnded}, {media::reason, reason}});
        it = route.ringing.erase(it);
    }
}

void PeerMediaRoutes::declineGroupCall(const Key& key, const QString& member, int reason, int reasonForOthers)
{
    // The first reason is for the member's own devices, the second for those in the call. The
    // devices come out of `ringing` first, because memberLeft() decides from what remains whether
    // the call ends.
    stopRinging(key, m_groupCalls[key], member, reason);
    memberLeft(key, member, reasonForOthers);
}

// The caller leaves as any member does, or drops one member.
void PeerMediaRoutes::hangupGroupCall(int from, const Key& key, const QJsonObject& message)
{
    GroupRoute& route = m_groupCalls[key];
    if (from == route.caller) {
        // Without a member the caller itself leaves; with one, that member is dropped, whether it
        // has joined or still rings.
        const QString dropped = message.value(media::member).toString();
        if (dropped.isEmpty()) {
            tell(from, key, {{protocol::op, media::callEnded}, {media::reason, HANGUP_NORMAL}});
            callerLeft(key, HANGUP_NORMAL);
            return;
        }
        for (auto it = route.joined.begin(); it != route.joined.end(); ++it) {
            if (it.value() == dropped) {
                const int connection = it.key();
                // The dropped member is told while its join is still known, as tell() needs it to
                // find the right id. The entry goes before joinedMemberLeft(), which tells those
                // still in `joined` and may remove the whole route, so the loop must not go on.
                tell(connection, key, {{protocol::op, media::callEnded}, {media::reason, HANGUP_NORMAL}});
                forgetJoin(connection, key);
                route.joined.erase(it);
                joinedMemberLeft(key, dropped, HANGUP_NORMAL);
                return;
            }
        }
        if (route.ringing.values().contains(dropped))
            declineGroupCall(key, dropped, HANGUP_CANCELED, HANGUP_CANCELED);
    } else if (route.joined.contains(from)) {
        const QString member = route.joined.take(from);
        // Told before the join is forgotten, so that the message carries the id this session
        // knows.
        tell(from, key, {{protocol::op, media::callEnded}, {media::reason, HANGUP_NORMAL}});
        forgetJoin(from, key);
        joinedMemberLeft(key, member, HANGUP_NORMAL);
    } else if (route.ringing.contains(from)) {
        declineGroupCall(key, route.ringing.value(from), HANGUP_NORMAL, HANGUP_CANCELED);
    }
}

void PeerMediaRoutes::callerLeft(const Key& key, int reason)
{
    GroupRoute& route = m_groupCalls[key];
    // The name is read first, since nothing leads to the account once the caller is nobody.
    const QString caller = userOf(route.caller);
    route.caller = nobody;
    // Nobody rings on for a caller who is gone; the call stays listed for them to join.
    for (auto it = route.ringing.cbegin(); it != route.ringing.cend(); ++it)
        tell(it.key(), key, {{protocol::op, media::callEnded}, {media::reason, HANGUP_CANCELED}});
    // Cleared before the check in memberLeft(), which may end the call; endGroupCall() would
    // otherwise tell the same devices a second time.
    route.ringing.clear();
    joinedMemberLeft(key, caller, reason);
}

void PeerMediaRoutes::joinedMemberLeft(const Key& key, const QString& member, int reason)
{
    // The chat service hears of the leaving first, because memberLeft() may end the call and
    // report that end.
    m_service->chat()->callLeft(key, member, reason);
    memberLeft(key, member, reason);
}

// Tells those still in the call and ends it when too few remain. With the caller there, one joined
// and one ringing, a decline lets the call go on, and it ends when the joined one leaves too. With
// the caller gone and two joined, the first to leave ends it, as one is fewer than two.
void PeerMediaRoutes::memberLeft(const Key& key, const QString& member, int reason)
{
    const auto route = m_groupCalls.constFind(key);
    if (route == m_groupCalls.constEnd())
        return;
    const QJsonObject left{{protocol::op, media::callEnded}, {media::member, member}, {media::reason, reason}};
    if (route->caller != nobody)
        tell(route->caller, key, left);
    tellAll(connectionsIn(route->joined), key, left);
    // The caller waits for those it rings; without it a call needs two to go on.
    if (route->caller != nobody ? route->ringing.isEmpty() && route->joined.isEmpty() : route->joined.size() < 2)
        endGroupCall(key);
}

// The one left in the call hears that it ended; anyone still ringing, that it was canceled.
void PeerMediaRoutes::endGroupCall(const Key& key)
{
    // The copy taken out of the table serves the messages below, while the list sent at the end no
    // longer holds the call.
    const GroupRoute route = m_groupCalls.take(key);
    m_service->chat()->callEnded(key, HANGUP_NORMAL, HANGUP_NORMAL);
    const QJsonObject ended{{protocol::op, media::callEnded}, {media::reason, HANGUP_NORMAL}};
    tell(route.caller, key, ended);
    tellAll(connectionsIn(route.joined), key, ended);
    tellAll(connectionsIn(route.ringing), key, {{protocol::op, media::callEnded}, {media::reason, HANGUP_CANCELED}});
    // The joins go only after the last messages, which need them to name the call for those who
    // joined.
    for (auto it = m_joins.begin(); it != m_joins.end();)
        it = it.value() == key ? m_joins.erase(it) : std::next(it);
    tellGroupCalls(route.group);
}

// Files.

void PeerMediaRoutes::offerFile(const ServiceConnection& from, const QJsonObject& message)
{
    const Key key(from.id(), message.value(media::id).toString());
    if (m_files.contains(key))
        return;
    FileRoute route;
    route.sender = from.id();
    // A missing size reads as 0, leaves the recipients empty and is answered with an error, like
    // an offer to someone who cannot be reached.
    route.size = qint64(message.value(media::size).toDouble());
    const Jid to(message.value(media::to).toString().toUtf8().constData());
    // A file, like a chat item, goes only to someone who accepted the sender.
    if (route.size > 0 && !m_service->chat()->isFromStranger(from.user(), to.bareText()))
        route.recipients = peersOf(from, message);
    if (route.recipients.isEmpty()) {
        tell(from.id(), key, {{protocol::op, media::fileEnded}, {media::reason, FILE_SHARING_ERROR}});
        return;
    }
    m_files.insert(key, route);
    tell(from.id(), key, {{protocol::op, media::fileWaiting}});
    tellAll(route.recipients, key,
            {{protocol::op, media::fileIncoming},
             {media::from, from.fullJid()},
             {media::name, routedFileName(message.value(media::name).toString())},
             {media::size, double(route.size)}});
}

void PeerMediaRoutes::acceptFile(int from, const Key& key)
{
    auto route = m_files.find(key);
    // The first device to accept gets the file; a second accept, or one from a connection that was
    // not offered it, is dropped.
    if (route == m_files.end() || route->accepted || !route->recipients.contains(from))
        return;
    route->accepted = true;
    route->recipients.remove(from);
    tellAll(route->recipients, key,
            {{protocol::op, media::fileEnded}, {media::reason, FILE_SHARING_ACCEPTED_ELSEWHERE}});
    route->recipients = {from};
    // The smaller of the configured size and largestPiece. The sender is told this value, and
    // forwardPiece() holds it to the same one.
    route->chunkSize = qMin(World::instance()->media()->fileShareChunkSize(), largestPiece);
    tell(route->sender, key, {{protocol::op, media::fileAccepted}, {media::chunkSize, double(route->chunkSize)}});
}

// The party ended its own side already; the others hear why.
void PeerMediaRoutes::endFileByParty(int from, const Key& key, const QJsonObject& message)
{
    const auto route = m_files.constFind(key);
    if (route == m_files.constEnd())
        return;
    // A missing reason becomes -1 and has no effect, like any reason not handled below. Declining
    // counts only from a recipient and only before the file is accepted; canceling and errors
    // count from either side at any time.
    const int reason = message.value(media::reason).toInt(-1);
    const bool fromSender = from == route->sender;
    if (!fromSender && !route->recipients.contains(from))
        return;
    if (reason == FILE_SHARING_DECLINED && !fromSender && !route->accepted)
        endFile(key, FILE_SHARING_DECLINED, FILE_SHARING_DECLINED, from);
    else if (reason == FILE_SHARING_CANCELED || reason == FILE_SHARING_ERROR)
        endFile(key, fromSender ? nobody : reason, reason, from);
}

void PeerMediaRoutes::forwardPiece(int from, const Key& key, const QJsonObject& message)
{
    const auto route = m_files.find(key);
    if (route == m_files.end() || !route->accepted || from != route->sender)
        return;
    const QString data = message.value(media::data).toString();
    const QByteArray::FromBase64Result piece
        = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // With a size of 10 and a chunk size of 4, pieces of 4, 4 and 2 pass, as 8 + 2 is not above
    // 10. One more byte would make 11 and end the file.
    const qint64 length = piece.decoded.size();
    // A sender that breaks the bounds ends the file for both sides.
    if (!piece || length == 0 || length > route->chunkSize || route->forwarded + length > route->size
        || route->inFlight.size() >= piecesInFlight) {
        endFile(key, FILE_SHARING_ERROR, FILE_SHARING_ERROR);
        return;
    }
    route->forwarded += length;
    // An ack does not say how much it covers, so the lengths wait here in the order they were
    // sent.
    route->inFlight.enqueue(length);
    tellAll(route->recipients, key, {{protocol::op, media::filePiece}, {media::data, data}});
}

void PeerMediaRoutes::forwardAck(int from, const Key& key)
{
    const auto route = m_files.find(key);
    // An ack with no piece in flight is ignored, so the total cannot run ahead of what was
    // forwarded.
    if (route == m_files.end() || !route->accepted || !route->recipients.contains(from) || route->inFlight.isEmpty())
        return;
    // The oldest piece is the one acknowledged. For pieces of 4, 4 and 2 the sender hears the
    // totals 4, 8 and 10, and at 10 of 10 the route goes without an end message.
    route->acknowledged += route->inFlight.dequeue();
    tell(route->sender, key, {{protocol::op, media::fileAck}, {media::bytes, double(route->acknowledged)}});
    // Both sides finish on their own once every byte is through.
    if (route->acknowledged == route->size)
        m_files.erase(route);
}

void PeerMediaRoutes::endFile(const Key& key, int reasonForSender, int reasonForRecipients, int except)
{
    FileRoute route = m_files.take(key);
    // `except` is the connection that has already ended its own side. It gets no message whichever
    // side it is on, while a reason of nobody silences a whole side.
    route.recipients.remove(except);
    if (reasonForSender != nobody && route.sender != except)
        tell(route.sender, key, {{protocol::op, media::fileEnded}, {media::reason, reasonForSender}});
    if (reasonForRecipients != nobody)
        tellAll(route.recipients, key, {{protocol::op, media::fileEnded}, {media::reason, reasonForRecipients}});
}

} // namespace nuvv::sim

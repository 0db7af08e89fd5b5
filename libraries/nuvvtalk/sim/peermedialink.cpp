/*
 * Turns the service's media messages into changes on the session's media engine, and the engine's
 * own calls and file shares into messages to the service. m_calls and m_files tie a key, the
 * session that began the thing and its id there, to an engine object; handle() works out the key
 * and picks the handler. What is done to the object on this side goes back through its toPeer
 * callback to sendAbout() under the same key. A step on the engine may end the very object at
 * hand, so handlers check the key or the object again before they go on.
 */
#include "sim/peermedialink.h"

#include "nuvv/sim.h"
#include "sim/callinstance.h"
#include "sim/callsession.h"
#include "sim/filesharesession.h"
#include "sim/mediaengine.h"
#include "sim/mediaprotocol.h"
#include "sim/peermediaroutes.h"
#include "sim/protocol.h"

#include <QJsonArray>
#include <QTimer>

namespace nuvv::sim {

namespace {

namespace peer = mediaprotocol;

// Forgets the entries of an object the engine destroyed.
template<typename Entries, typename Entry, typename Object>
void forgetEntriesOf(Entries& entries, Object* Entry::*member, const void* object)
{
    // Only addresses are compared, and the object is not read, so this can run while it is being
    // destroyed. erase() gives the next entry, hence the step forward only in the other branch.
    for (auto it = entries.begin(); it != entries.end();) {
        if ((*it).*member == object)
            it = entries.erase(it);
        else
            ++it;
    }
}

CallSessionSpec partyOf(const QString& jid, CALL_SESSION_STATE state, bool video)
{
    // The JID serves as the session's id as well; the member handlers pass that same text to
    // liveSession().
    CallSessionSpec party;
    party.id = jid;
    party.jid = jid;
    party.state = state;
    party.remoteVideoMuted = !video;
    return party;
}

} // namespace

PeerMediaLink::PeerMediaLink(MediaEngine* engine, Sender send, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_send(std::move(send))
{
    connect(engine, &MediaEngine::callPlaced, this, &PeerMediaLink::placeCall);
    connect(engine, &MediaEngine::fileSent, this, &PeerMediaLink::sendFile);
    // The two destroyed signals keep m_calls and m_files from holding pointers to objects that are
    // gone.
    engine->callDestroyed.connect(this, &PeerMediaLink::onCallDestroyed);
    engine->fileSharingDestroyed.connect(this, &PeerMediaLink::onFileShareDestroyed);
}

PeerMediaLink::Key PeerMediaLink::keyOf(const QJsonObject& message)
{
    // A message without an origin is about something this session began: id "a" alone gives (0,
    // "a"), while origin 7 with id "a" gives (7, "a"). The two never collide.
    return {message.value(peer::origin).toInt(0), message.value(peer::id).toString()};
}

void PeerMediaLink::sendAbout(const Key& key, QLatin1String op, QJsonObject fields) const
{
    // The fields come by value, so the additions stay out of the caller's object. The origin is
    // left out for this session's own keys, and the service then puts the sender's connection in
    // its place.
    fields.insert(protocol::op, op);
    fields.insert(peer::id, key.second);
    if (key.first != 0)
        fields.insert(peer::origin, key.first);
    m_send(fields);
}

void PeerMediaLink::handle(const QJsonObject& message)
{
    const QString op = message.value(protocol::op).toString();
    const Key key = keyOf(message);
    // An end that names a member concerns that party alone, one without a member the whole call,
    // so the member form has to be tested first. A missing reason falls back to HANGUP_UNKNOWN for
    // calls and FILE_SHARING_ERROR for files.
    if (op == peer::callIncoming)
        receiveCall(key, message);
    else if (op == peer::callRinging)
        ringCall(key, message);
    else if (op == peer::callActive)
        activateCall(key, message);
    else if (op == peer::callEnded && message.contains(peer::member))
        endMember(key, message.value(peer::member).toString(), message.value(peer::reason).toInt(HANGUP_UNKNOWN));
    else if (op == peer::callEnded)
        endCall(key, message.value(peer::reason).toInt(HANGUP_UNKNOWN));
    else if (op == peer::callConference)
        conferCall(key, message);
    else if (op == peer::groupCalls)
        listGroupCalls(message);
    else if (op == peer::callVideo)
        showVideo(key, message);
    else if (op == peer::callHold)
        showHold(key, message.value(peer::held).toBool());
    else if (op == peer::fileIncoming)
        receiveFile(key, message);
    else if (op == peer::fileWaiting && liveFile(key))
        liveFile(key)->share->setRouted();
    else if (op == peer::fileAccepted)
        startSending(key, message);
    else if (op == peer::filePiece)
        takePiece(key, message);
    else if (op == peer::fileAck)
        takeAck(key, message);
    else if (op == peer::fileEnded)
        endFile(key, message.value(peer::reason).toInt(FILE_SHARING_ERROR), false);
}

// What a later sign-in routes is not this connection's to end.
void PeerMediaLink::endAll()
{
    // The engine's list is emptied only if the service filled it; one set by other means stays.
    if (m_listsGroupCalls) {
        m_listsGroupCalls = false;
        m_engine->setActiveGroupChatCalls({});
    }
    const QList<Key> calls = m_calls.keys();
    const QList<Key> files = m_files.keys();
    // The keys are copied now and worked off from the event loop, so entries added in between are
    // left alone. With `this` as the context, the work is dropped if the link is destroyed first.
    QTimer::singleShot(0, this, [this, calls, files] {
        for (const Key& key : calls) {
            // The test matters because endCall() would ring an unrouted call before ending it.
            // Such a call is only forgotten here and lives on in the engine.
            if (m_calls.value(key).routed)
                endCall(key, HANGUP_CONNECTION_LOST);
            m_calls.remove(key);
        }
        for (const Key& key : files) {
            File* file = liveFile(key);
            if (file && file->share->isRouted())
                endFile(key, FILE_SHARING_ERROR, false);
            m_files.remove(key);
        }
    });
}

// Calls.

void PeerMediaLink::placeCall(CallInstance* call, bool video, bool conference)
{
    const Key key(0, QString::fromUtf8(call->id()));
    // The entry starts without a party and unrouted; the first ringing message from the service
    // fills in the rest.
    m_calls.insert(key, {call});
    call->toPeer = [this, key](QLatin1String op, const QJsonObject& fields) { sendAbout(key, op, fields); };
    QJsonObject place{{peer::to, QString::fromUtf8(call->remoteJid()->bare())}, {peer::video, video}};
    if (conference)
        place.insert(peer::conference, true);
    sendAbout(key, peer::callPlace, place);
}

void PeerMediaLink::receiveCall(const Key& key, const QJsonObject& message)
{
    // Origin 0 would stand for a call of this session, and a key already known would overwrite a
    // running call, so both are dropped without an answer.
    if (key.first == 0 || key.second.isEmpty() || m_calls.contains(key))
        return;
    const QString from = message.value(peer::from).toString();
    const bool video = message.value(peer::video).toBool();
    CallSpec script;
    // The engine gets an id of its own, since ids chosen by different sessions may be equal. The
    // service goes on knowing the call by the key.
    script.id = m_engine->newPeerCallId();
    // An incoming group call is the group's.
    script.remoteJid = message.value(peer::group).toString(from);
    script.incoming = true;
    script.video = video;
    CallInstance* call = m_engine->addCall(script);
    // The entry goes in before the call is announced, so that an end during the announcement is
    // noticed by the lookup below. It counts as routed from the start, which makes a later ringing
    // message matter only when it names a further member.
    m_calls.insert(key, {call, nullptr, true});
    call->toPeer = [this, key](QLatin1String op, const QJsonObject& fields) { sendAbout(key, op, fields); };
    // The caller's side writes the call's item.
    m_engine->announceCall(call, script, false);
    if (!m_calls.contains(key))
        return;
    call->callInitiated(call, true);
    // The caller's party waits as created: the call stays Initiating until it is answered.
    if (m_calls.contains(key))
        m_calls[key].party = call->addSession(partyOf(from, CALL_SESSION_CREATED, video));
}

void PeerMediaLink::ringCall(const Key& key, const QJsonObject& message)
{
    // Three cases: a member named on a routed call is one more party to ring, any other ringing
    // for a routed or unknown key is ignored, and the first ringing of a placed call marks it
    // routed and creates its parties.
    const auto routed = m_calls.find(key);
    if (routed != m_calls.end() && routed->routed && message.contains(peer::member)) {
        ringMember(routed->call, message.value(peer::member).toString());
        return;
    }
    if (routed == m_calls.end() || routed->routed)
        return;
    routed->routed = true;
    CallInstance* call = routed->call;
    // A placed group call keeps its party null, so later messages have to name the member they
    // concern.
    if (message.contains(peer::members)) {
        call->callInitiated(call, false);
        for (const QJsonValue& member : message.value(peer::members).toArray()) {
            // Adding a session may lead to the end of the call, after which `call` must not be
            // touched; both the entry and the engine's ownership are therefore checked before each
            // member.
            if (!m_calls.contains(key) || !m_engine->ownsCall(call))
                return;
            call->addSession(partyOf(member.toString(), CALL_SESSION_RINGING_REMOTE, false));
        }
        return;
    }
    const QString remote = QString::fromUtf8(call->remoteJid()->bare());
    CallSessionSpec party = partyOf(remote, CALL_SESSION_RINGING_REMOTE, false);
    // The part after the "@" decides: "123@d" is a telephone when the engine's SIP domain is "d".
    party.phone = remote.section(QLatin1Char('@'), 1) == QString::fromUtf8(m_engine->sipDomain());
    // A telephone is on the line when the call starts, as the client's paid-call check expects.
    if (party.phone) {
        CallSession* telephone = call->addSession(party);
        if (!m_calls.contains(key))
            return;
        m_calls[key].party = telephone;
        call->callInitiated(call, false);
        return;
    }
    call->callInitiated(call, false);
    if (m_calls.contains(key))
        m_calls[key].party = call->addSession(party);
}

void PeerMediaLink::activateCall(const Key& key, const QJsonObject& message)
{
    // A copy of the entry, since the changes below may remove it from m_calls. An unknown key
    // gives an empty entry, which ends at the missing party.
    const Call routed = m_calls.value(key);
    if (routed.call && message.contains(peer::member)) {
        activateMember(routed.call, message.value(peer::member).toString());
        return;
    }
    if (!routed.party)
        return;
    // Muted is the opposite of video, so equal values mean the party is out of date: muted true
    // with video true has to become muted false. When they differ, nothing is reported.
    if (message.contains(peer::video) && routed.party->remoteVideoMuted() == message.value(peer::video).toBool())
        routed.party->changeRemoteVideoMuted(!message.value(peer::video).toBool());
    routed.party->changeState(CALL_SESSION_ACTIVE);
}

// The member's party goes active, joining the call first when it was not rung here.
void PeerMediaLink::activateMember(CallInstance* call, const QString& member)
{
    if (!m_engine->ownsCall(call) || member.isEmpty())
        return;
    CallSession* party = call->liveSession(member);
    if (!party)
        party = call->addSession(partyOf(member, CALL_SESSION_CONNECTING, false));
    // Adding the party may have ended the call or the party itself, so both are checked before the
    // state changes.
    if (m_engine->ownsCall(call) && call->hasSession(party))
        party->changeState(CALL_SESSION_ACTIVE);
}

void PeerMediaLink::ringMember(CallInstance* call, const QString& member)
{
    if (m_engine->ownsCall(call) && !member.isEmpty() && !call->liveSession(member))
        call->addSession(partyOf(member, CALL_SESSION_RINGING_REMOTE, false));
}

void PeerMediaLink::conferCall(const Key& key, const QJsonObject& message)
{
    CallInstance* call = m_calls.value(key).call;
    const QString group = message.value(peer::group).toString();
    // The call keeps its entry and key; only the remote JID changes, and a repeated message for
    // the same group does nothing.
    if (call && m_engine->ownsCall(call) && !group.isEmpty() && QString::fromUtf8(call->remoteJid()->bare()) != group)
        call->changeRemoteJid(group);
}

// A call is joined by calling its group: the group stands for the conference too.
void PeerMediaLink::listGroupCalls(const QJsonObject& message)
{
    QList<GroupChatCallSpec> calls;
    for (const QJsonValue& entry : message.value(peer::calls).toArray()) {
        // An entry is an array of group and call id. Anything else reads as an empty group and is
        // skipped.
        const QString group = entry.toArray().at(0).toString();
        if (!group.isEmpty())
            calls.append({group, group, entry.toArray().at(1).toString()});
    }
    // Set for an empty list too, as that one also came from the service.
    m_listsGroupCalls = true;
    m_engine->setActiveGroupChatCalls(calls);
}

// A one-to-one call names no party: it has one. A party whose camera goes off sends no frames.
void PeerMediaLink::showVideo(const Key& key, const QJsonObject& message)
{
    const Call routed = m_calls.value(key);
    if (!routed.call || !m_engine->ownsCall(routed.call))
        return;
    CallSession* party =
        message.contains(peer::member) ? routed.call->liveSession(message.value(peer::member).toString()) : routed.party;
    // A message without the video field reads as false and so counts as camera off.
    const bool muted = !message.value(peer::video).toBool();
    if (party && routed.call->hasSession(party) && party->remoteVideoMuted() != muted)
        party->changeRemoteVideoMuted(muted);
}

void PeerMediaLink::showHold(const Key& key, bool held)
{
    const Call routed = m_calls.value(key);
    if (!routed.call || !routed.party || !m_engine->ownsCall(routed.call) || !routed.call->hasSession(routed.party))
        return;
    // The party moves only from the exact opposite state. One that is still connecting is not put
    // on hold, and a second hold or a resume without a hold changes nothing.
    const CALL_SESSION_STATE from = held ? CALL_SESSION_ACTIVE : CALL_SESSION_REMOTE_HOLD;
    if (routed.party->state() == from)
        routed.party->changeState(held ? CALL_SESSION_REMOTE_HOLD : CALL_SESSION_ACTIVE);
}

void PeerMediaLink::endMember(const Key& key, const QString& member, int reason)
{
    CallInstance* call = m_calls.value(key).call;
    if (!call || !m_engine->ownsCall(call))
        return;
    // Only this party is hung up. The call and its entry stay until the service ends the call as a
    // whole.
    if (CallSession* party = call->liveSession(member))
        call->hangupLiveSession(party, HANGUP_REASON(reason));
}

// A call the service could not route (nobody to ring) starts and ends at once.
void PeerMediaLink::endCall(const Key& key, int reason)
{
    if (!m_calls.contains(key))
        return;
    if (!m_calls.value(key).routed)
        ringCall(key);
    // The entry is taken out before the engine is asked to end anything, so a nested end for the
    // same key returns early and onCallDestroyed() finds nothing left to forget. If ringCall()
    // already lost the call, the taken entry is empty.
    const Call routed = m_calls.take(key);
    if (!routed.call || !m_engine->ownsCall(routed.call))
        return;
    if (routed.party && routed.call->hasSession(routed.party))
        routed.call->hangupLiveSession(routed.party, HANGUP_REASON(reason));
    m_engine->destroyCall(routed.call);
}

void PeerMediaLink::onCallDestroyed(ICallInstance* call)
{
    // The cast back to CallInstance comes before the conversion to a plain address: the interface
    // part may lie at another offset, and the comparison would then miss the entry.
    forgetEntriesOf(m_calls, &Call::call, static_cast<CallInstance*>(call));
}

// Files.

void PeerMediaLink::sendFile(FileShareSession* share)
{
    const Key key(0, QString::fromUtf8(share->id()));
    // The chunk size and window count stay 0 until the other side accepts.
    m_files.insert(key, {share});
    share->toPeer = [this, key](QLatin1String op, const QJsonObject& fields) { sendAbout(key, op, fields); };
    sendAbout(key, peer::fileOffer,
              {{peer::to, QString::fromUtf8(share->remoteJid()->bare())},
               {peer::name, QString::fromUtf8(share->fileName())},
               {peer::size, double(share->fileSize())}});
}

void PeerMediaLink::receiveFile(const Key& key, const QJsonObject& message)
{
    // A missing size reads as 0 and is refused with the empty and negative ones, without an
    // answer.
    const qint64 size = qint64(message.value(peer::size).toDouble());
    if (key.first == 0 || key.second.isEmpty() || size <= 0 || m_files.contains(key))
        return;
    const QString name = message.value(peer::name).toString();
    // The client reads names up to a NUL: one that holds one is refused, not cut.
    if (name.contains(QChar::Null)) {
        sendAbout(key, peer::fileEnd, {{peer::reason, FILE_SHARING_ERROR}});
        return;
    }
    const FileShareSession::PeerOffer offer{key.second, name, size};
    // The entry is made only when the engine hands over a share, so an offer it makes no share for
    // leaves nothing behind in m_files.
    m_engine->offerPeerFile(message.value(peer::from).toString(), offer, [this, key](FileShareSession* share) {
        m_files.insert(key, {share});
        share->toPeer = [this, key](QLatin1String op, const QJsonObject& fields) { sendAbout(key, op, fields); };
    });
}

void PeerMediaLink::startSending(const Key& key, const QJsonObject& message)
{
    File* file = liveFile(key);
    // Only a share still waiting for its answer starts, so a repeated acceptance cannot start it
    // twice.
    if (!file || file->share->isIncoming() || file->share->state() != FileShareSession::WaitingForAnswer)
        return;
    file->share->setRouted();
    // The size comes from a message and is held within 1 and largestPiece: a missing value reads
    // as 0 and becomes 1.
    file->chunkSize = qBound<qint64>(1, qint64(message.value(peer::chunkSize).toDouble()), PeerMediaRoutes::largestPiece);
    if (!file->share->startMoving()) {
        endFile(key, FILE_SHARING_ERROR, true);
        return;
    }
    sendPieces(key);
}

void PeerMediaLink::sendPieces(const Key& key)
{
    File* file = liveFile(key);
    // Each piece sent takes one place in the window and each ack frees one, so sending pauses here
    // at piecesInFlight and goes on from takeAck().
    while (file && file->inFlight < PeerMediaRoutes::piecesInFlight && file->share->hasMoreToRead()) {
        const QByteArray piece = file->share->readPiece(file->chunkSize);
        // Nothing read although the file is not at its end means that reading failed. An empty
        // piece must not go out either, as the service ends the file over one.
        if (piece.isEmpty()) {
            endFile(key, FILE_SHARING_ERROR, true);
            return;
        }
        ++file->inFlight;
        sendAbout(key, peer::filePiece, {{peer::data, QString::fromLatin1(piece.toBase64())}});
    }
}

void PeerMediaLink::takePiece(const Key& key, const QJsonObject& message)
{
    File* file = liveFile(key);
    if (!file || !file->share->isIncoming() || file->share->state() != FileShareSession::Moving)
        return;
    // Decoding stops at the first bad character, so a damaged piece ends the file where skipping
    // the character would write wrong bytes.
    const QByteArray::FromBase64Result piece = QByteArray::fromBase64Encoding(
        message.value(peer::data).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    FileShareSession* share = file->share;
    if (!piece || !share->writePiece(piece.decoded)) {
        endFile(key, FILE_SHARING_ERROR, true);
        return;
    }
    // The ack goes out before the file can complete here, since the sender counts the last piece
    // as delivered only when its ack arrives.
    sendAbout(key, peer::fileAck, {});
    m_engine->reportFileShareProgress(share);
    if (liveFile(key) && share->bytesTransferred() == share->fileSize())
        endFile(key, FILE_SHARING_COMPLETED, false);
}

void PeerMediaLink::takeAck(const Key& key, const QJsonObject& message)
{
    File* file = liveFile(key);
    if (!file || file->share->isIncoming() || file->share->state() != FileShareSession::Moving)
        return;
    FileShareSession* share = file->share;
    // An ack more than expected must not take the count below zero, which would widen the window.
    file->inFlight = qMax(0, file->inFlight - 1);
    // The number is the running total the service has seen acknowledged, not the length of one
    // piece, so it replaces the old value.
    share->setTransferred(qBound<qint64>(0, qint64(message.value(peer::bytes).toDouble()), share->fileSize()));
    m_engine->reportFileShareProgress(share);
    // Reporting progress may have ended the share, so the entry is looked up again before `share`
    // is used.
    if (!liveFile(key))
        return;
    if (share->bytesTransferred() == share->fileSize())
        endFile(key, FILE_SHARING_COMPLETED, false);
    else
        sendPieces(key);
}

void PeerMediaLink::endFile(const Key& key, int reason, bool tellPeer)
{
    File* file = liveFile(key);
    if (!file)
        return;
    // Taking the entry first means that nothing set off by endFileShare() finds this file again
    // and ends it a second time.
    FileShareSession* share = m_files.take(key).share;
    if (tellPeer)
        sendAbout(key, peer::fileEnd, {{peer::reason, reason}});
    m_engine->endFileShare(share, reason);
}

void PeerMediaLink::onFileShareDestroyed(IFileShareSession* share)
{
    forgetEntriesOf(m_files, &File::share, static_cast<FileShareSession*>(share));
}

PeerMediaLink::File* PeerMediaLink::liveFile(const Key& key)
{
    const auto file = m_files.find(key);
    if (file == m_files.end())
        return nullptr;
    // Ownership is asked first, so that the state of a share the engine no longer has is not read.
    // The pointer returned below holds only until m_files next changes.
    if (!m_engine->ownsFileShare(file->share) || file->share->state() == FileShareSession::Ended) {
        m_files.erase(file);
        return nullptr;
    }
    return &*file;
}

} // namespace nuvv::sim

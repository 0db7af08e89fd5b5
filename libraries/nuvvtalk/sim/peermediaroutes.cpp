#include "sim/peermediaroutes.h"

#include "nuvv/types.h"
#include "sim/jid.h"
#include "sim/mediaprotocol.h"
#include "sim/mediaworld.h"
#include "sim/protocol.h"
#include "sim/service.h"
#include "sim/serviceconnection.h"
#include "sim/world.h"

#include <QTimer>

namespace nuvv::sim {

namespace {

namespace media = mediaprotocol;

// No party to tell.
const int nobody = -1;


// The recipient sees the name only, never a path of the sender's choosing.
QString routedFileName(const QString& name)
{
    const QString base = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    return base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..") ? QStringLiteral("file") : base;
}

} // namespace

PeerMediaRoutes::PeerMediaRoutes(Service* service)
    : m_service(service)
{
}

void PeerMediaRoutes::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        clear();
}

void PeerMediaRoutes::clear()
{
    m_calls.clear();
    m_files.clear();
}

PeerMediaRoutes::Key PeerMediaRoutes::keyOf(const ServiceConnection& from, const QJsonObject& message)
{
    const int origin = message.value(media::origin).toInt(0);
    return {origin > 0 ? origin : from.id(), message.value(media::id).toString()};
}

// The connections signed in to the account a message goes to; none for the sender's own.
QSet<int> PeerMediaRoutes::peersOf(const ServiceConnection& from, const QJsonObject& message) const
{
    const Jid jid(message.value(media::to).toString().toUtf8().constData());
    QSet<int> peers;
    if (!jid.isValid() || jid.bareText() == from.user())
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
    message.insert(media::id, key.second);
    if (connection != key.first)
        message.insert(media::origin, key.first);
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
    const Key key = keyOf(from, message);
    if (key.second.isEmpty())
        return;
    if (op == media::callPlace)
        placeCall(from, message);
    else if (op == media::callAccept)
        acceptCall(from.id(), key, message);
    else if (op == media::callReject)
        rejectCall(from.id(), key, message);
    else if (op == media::callHangup)
        hangupCall(from.id(), key);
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

void PeerMediaRoutes::leave(int connection)
{
    const QList<Key> calls = m_calls.keys();
    for (const Key& key : calls) {
        CallRoute& route = m_calls[key];
        if (route.caller == connection) {
            route.caller = nobody;
            endCall(key, nobody, HANGUP_CONNECTION_LOST);
        } else if (route.callees.remove(connection) && (route.answered || route.callees.isEmpty())) {
            endCall(key, HANGUP_CONNECTION_LOST, nobody);
        }
    }
    const QList<Key> files = m_files.keys();
    for (const Key& key : files) {
        FileRoute& route = m_files[key];
        if (route.sender == connection) {
            route.sender = nobody;
            endFile(key, nobody, FILE_SHARING_ERROR);
        } else if (route.recipients.remove(connection) && (route.accepted || route.recipients.isEmpty())) {
            endFile(key, FILE_SHARING_ERROR, nobody);
        }
    }
}

// Calls.

void PeerMediaRoutes::placeCall(const ServiceConnection& from, const QJsonObject& message)
{
    const Key key(from.id(), message.value(media::id).toString());
    if (m_calls.contains(key))
        return;
    if (isTelephone(message)) {
        ringTelephone(key);
        return;
    }
    CallRoute route;
    route.caller = from.id();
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
    route.caller = key.first;
    m_calls.insert(key, route);
    tell(key.first, key, {{protocol::op, media::callRinging}});
    QTimer::singleShot(media::telephoneRingMs, m_service, [this, key] {
        const auto ringing = m_calls.find(key);
        if (ringing == m_calls.end() || ringing->answered)
            return;
        ringing->answered = true;
        tell(key.first, key, {{protocol::op, media::callActive}});
    });
}

void PeerMediaRoutes::acceptCall(int from, const Key& key, const QJsonObject& message)
{
    auto route = m_calls.find(key);
    if (route == m_calls.end() || route->answered || !route->callees.contains(from))
        return;
    route->answered = true;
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
    endCall(key, message.value(media::busy).toInt() != 0 ? HANGUP_BUSY : HANGUP_REJECTED, HANGUP_REJECTED);
}

// Whoever hangs up hears it as a normal end; the other side as canceled while it rang.
void PeerMediaRoutes::hangupCall(int from, const Key& key)
{
    const auto route = m_calls.find(key);
    if (route == m_calls.end())
        return;
    const int otherSide = route->answered ? HANGUP_NORMAL : HANGUP_CANCELED;
    if (from == route->caller) {
        endCall(key, HANGUP_NORMAL, otherSide);
    } else if (route->callees.remove(from)) {
        tell(from, key, {{protocol::op, media::callEnded}, {media::reason, HANGUP_NORMAL}});
        endCall(key, otherSide, otherSide);
    }
}

void PeerMediaRoutes::endCall(const Key& key, int reasonForCaller, int reasonForCallees)
{
    const CallRoute route = m_calls.take(key);
    if (reasonForCaller != nobody)
        tell(route.caller, key, {{protocol::op, media::callEnded}, {media::reason, reasonForCaller}});
    if (reasonForCallees != nobody)
        tellAll(route.callees, key, {{protocol::op, media::callEnded}, {media::reason, reasonForCallees}});
}

// Files.

void PeerMediaRoutes::offerFile(const ServiceConnection& from, const QJsonObject& message)
{
    const Key key(from.id(), message.value(media::id).toString());
    if (m_files.contains(key))
        return;
    FileRoute route;
    route.sender = from.id();
    route.size = qint64(message.value(media::size).toDouble());
    if (route.size > 0)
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
    if (route == m_files.end() || route->accepted || !route->recipients.contains(from))
        return;
    route->accepted = true;
    route->recipients.remove(from);
    tellAll(route->recipients, key,
            {{protocol::op, media::fileEnded}, {media::reason, FILE_SHARING_ACCEPTED_ELSEWHERE}});
    route->recipients = {from};
    route->chunkSize = qMin(World::instance()->media()->fileShareChunkSize(), largestPiece);
    tell(route->sender, key, {{protocol::op, media::fileAccepted}, {media::chunkSize, double(route->chunkSize)}});
}

// The party ended its own side already; the others hear why.
void PeerMediaRoutes::endFileByParty(int from, const Key& key, const QJsonObject& message)
{
    const auto route = m_files.constFind(key);
    if (route == m_files.constEnd())
        return;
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
    const qint64 length = piece.decoded.size();
    // A sender that breaks the bounds ends the file for both sides.
    if (!piece || length == 0 || length > route->chunkSize || route->forwarded + length > route->size
        || route->inFlight.size() >= piecesInFlight) {
        endFile(key, FILE_SHARING_ERROR, FILE_SHARING_ERROR);
        return;
    }
    route->forwarded += length;
    route->inFlight.enqueue(length);
    tellAll(route->recipients, key, {{protocol::op, media::filePiece}, {media::data, data}});
}

void PeerMediaRoutes::forwardAck(int from, const Key& key)
{
    const auto route = m_files.find(key);
    if (route == m_files.end() || !route->accepted || !route->recipients.contains(from) || route->inFlight.isEmpty())
        return;
    route->acknowledged += route->inFlight.dequeue();
    tell(route->sender, key, {{protocol::op, media::fileAck}, {media::bytes, double(route->acknowledged)}});
    // Both sides finish on their own once every byte is through.
    if (route->acknowledged == route->size)
        m_files.erase(route);
}

void PeerMediaRoutes::endFile(const Key& key, int reasonForSender, int reasonForRecipients, int except)
{
    FileRoute route = m_files.take(key);
    route.recipients.remove(except);
    if (reasonForSender != nobody && route.sender != except)
        tell(route.sender, key, {{protocol::op, media::fileEnded}, {media::reason, reasonForSender}});
    if (reasonForRecipients != nobody)
        tellAll(route.recipients, key, {{protocol::op, media::fileEnded}, {media::reason, reasonForRecipients}});
}

} // namespace nuvv::sim

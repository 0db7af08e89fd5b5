/*
 * Runs the service's side of private sessions, with one entry per pair of accounts under a name
 * that is the same from either side. change() applies a step sent by a device and leave() ends
 * what a departing device took part in; both mark the pair for takeChanges(), keep its key in step
 * and tell both accounts through notify(). The ids of running sessions are kept apart under a
 * mutex for other threads; the rest of the table has no lock, so it belongs to one thread.
 */
#include "sim/privatesessiontable.h"

#include "sim/contactlists.h"
#include "sim/jid.h"
#include "sim/protocol.h"
#include "sim/service.h"
#include "sim/serviceconnection.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace nuvv::sim {

namespace {

// Any state other than 0 and these two counts as an answer in change().
constexpr int requested = 1;
constexpr int ended = 4;
// Every session the service runs protects the conversation's media too.
constexpr int protectsMediaMode = 14;

QString bareOf(const QString& jid)
{
    return Jid(jid.toUtf8().constData()).bareText();
}

} // namespace

PrivateSessionTable::PrivateSessionTable(Service* service)
    : m_service(service)
{
}

void PrivateSessionTable::change(const ServiceConnection& from, const QJsonObject& message)
{
    const QString own = from.user();
    const Jid addressed(message.value(protocol::conversation).toString().toUtf8().constData());
    const int state = message.value(protocol::state).toInt();
    // A state that is missing or no number reads as 0 and is dropped here too.
    if (!from.isSignedIn() || !addressed.isValid() || state == 0)
        return;
    const QString peer = addressed.bareText();
    if (peer == own || !m_service->accounts().contains(peer))
        return;

    // Both parties arrive at the same entry, whoever sends the step.
    const QString pair = PrivateSessionKeys::pairName(own, peer);
    auto it = m_sessions.find(pair);
    // Every step that is not dropped changes the table.
    const auto changed = [this, &pair] {
        m_changed.insert(pair);
        m_service->noteChange();
    };
    if (state == requested) {
        // A private session is between friends: the request of a stranger, of someone the
        // peer removed or blocked reaches nobody; the asker is not told.
        const ContactLists& contacts = m_service->contactLists();
        if (!contacts.areFriends(own, peer) || contacts.blocks(peer, own))
            return;
        // A new request replaces whatever the pair had.
        if (it != m_sessions.end())
            sessionEnded(pair, *it);
        // Overwrites the old entry, which is why its end was reported first. Responder and id stay
        // empty until an answer comes.
        m_sessions.insert(pair, {from.fullJid(), QString(), requested, QString()});
        changed();
        // The pair's old key goes now; the answer makes the new one.
        m_keys.forget(own, peer);
        notify(own, peer, from.fullJid(), peer, requested);
    } else if (state == ended) {
        if (it == m_sessions.end())
            return;
        // Either account may end the session, from any of its devices. With requester a@x/1 and
        // responder b@x/2, an ending from a@x/3 names b@x/2. If the requester's account withdraws
        // a waiting request there is no responder yet, so the notification names the bare peer.
        const QString other = bareOf(it->requester) == own ? it->responder : it->requester;
        // Copied because erase() destroys the entry, and sessionEnded() still needs its id.
        const Entry entry = *it;
        m_sessions.erase(it);
        changed();
        sessionEnded(pair, entry);
        m_keys.forget(own, peer);
        notify(own, peer, from.fullJid(), other.isEmpty() ? peer : other, ended);
    } else {
        // Only the other account can answer a request, and only once.
        if (it == m_sessions.end() || it->state != requested || bareOf(it->requester) != peer)
            return;
        it->responder = from.fullJid();
        it->state = state;
        // The id marks a session as established: sessionEnded() reports only entries that have
        // one.
        it->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            std::lock_guard<std::mutex> lock(m_runningMutex);
            m_running.insert(pair, it->id);
        }
        changed();
        // Only this step sends a key. renew() replaces any earlier one, so no two sessions of a
        // pair share it.
        notify(own, peer, from.fullJid(), it->requester, state, m_keys.renew(own, peer));
    }
}

void PrivateSessionTable::leave(const QString& fullJid)
{
    if (fullJid.isEmpty())
        return;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        // The entry, and below the pair's name, are copied because both are used after erase() has
        // removed them.
        const Entry entry = *it;
        // Full JIDs are compared, so the sessions of the account's other devices go on.
        if (entry.requester != fullJid && entry.responder != fullJid) {
            ++it;
            continue;
        }
        const QStringList parties = it.key().split(QLatin1Char(' '));
        const QString own = bareOf(fullJid);
        // The key holds the two bare JIDs in sorted order, so the departing account can be either
        // part.
        const QString peer = parties.at(0) == own ? parties.at(1) : parties.at(0);
        const QString pair = it.key();
        // erase() returns the next entry, so the loop advances without ++ here.
        it = m_sessions.erase(it);
        m_changed.insert(pair);
        m_service->noteChange();
        sessionEnded(pair, entry);
        m_keys.forget(own, peer);
        const QString other = entry.requester == fullJid ? entry.responder : entry.requester;
        notify(own, peer, fullJid, other.isEmpty() ? peer : other, ended);
    }
}

QStringList PrivateSessionTable::devices(const QString& account, const QString& peer) const
{
    const auto it = m_sessions.constFind(PrivateSessionKeys::pairName(account, peer));
    if (it == m_sessions.constEnd() || it->state == requested || it->responder.isEmpty())
        return {};
    // A session restored with the service's state has lost its devices: it is over.
    const auto online = [this](const QString& device) {
        const QList<ServiceConnection*> connections = m_service->connectionsOf(bareOf(device));
        return std::any_of(connections.cbegin(), connections.cend(),
                           [&device](const ServiceConnection* connection) { return connection->fullJid() == device; });
    };
    // One missing device is enough to give no devices at all, though the entry itself stays in the
    // table.
    if (!online(it->requester) || !online(it->responder))
        return {};
    return {it->requester, it->responder};
}

QString PrivateSessionTable::runningSession(const QString& account, const QString& peer) const
{
    std::lock_guard<std::mutex> lock(m_runningMutex);
    // Gives an empty string when the pair has no running session.
    return m_running.value(PrivateSessionKeys::pairName(account, peer));
}

void PrivateSessionTable::clear()
{
    // Sessions dropped here are not reported: neither the end handler nor the accounts hear of it.
    // The notification counter goes on, so ids are not reused.
    m_sessions.clear();
    m_changed.clear();
    m_keys.clear();
    m_endHandler = nullptr;
    forgetRunning();
}

void PrivateSessionTable::sessionEnded(const QString& pair, const Entry& entry)
{
    // A waiting request or a restored session has no id. It never ran here, so there is no end to
    // report.
    if (entry.id.isEmpty())
        return;
    {
        // The lock is released before the handler is called. The mutex is not recursive, so a
        // handler that asks runningSession() would otherwise block itself; as it is, it finds the
        // session already gone.
        std::lock_guard<std::mutex> lock(m_runningMutex);
        m_running.remove(pair);
    }
    if (m_endHandler)
        m_endHandler(entry.id);
}

void PrivateSessionTable::forgetRunning()
{
    std::lock_guard<std::mutex> lock(m_runningMutex);
    m_running.clear();
}

QJsonObject PrivateSessionTable::exportEntry(const QString& pair, const Entry& entry)
{
    // The id is left out, so a session read back counts as not running.
    return {{QStringLiteral("parties"), QJsonArray::fromStringList(pair.split(QLatin1Char(' ')))},
            {QStringLiteral("requester"), entry.requester},
            {QStringLiteral("responder"), entry.responder},
            {protocol::state, entry.state}};
}

QJsonArray PrivateSessionTable::exportState() const
{
    QStringList pairs = m_sessions.keys();
    // A hash has no fixed order; sorting gives the same array for the same sessions.
    pairs.sort();
    QJsonArray sessions;
    for (const QString& pair : qAsConst(pairs))
        sessions.append(exportEntry(pair, m_sessions[pair]));
    return sessions;
}

QHash<QString, QJsonValue> PrivateSessionTable::takeChanges(bool whole)
{
    // The marks are emptied even when `whole` is set, since that answer covers the present
    // sessions anyway. It lists only those, so null entries for gone pairs appear only without
    // `whole`.
    const QSet<QString> changed = std::exchange(m_changed, {});
    QHash<QString, QJsonValue> entries;
    for (const QString& pair : whole ? QSet<QString>(m_sessions.keyBegin(), m_sessions.keyEnd()) : changed) {
        const auto found = m_sessions.constFind(pair);
        entries.insert(pair, found == m_sessions.cend() ? QJsonValue() : QJsonValue(exportEntry(pair, *found)));
    }
    return entries;
}

statejson::Restore PrivateSessionTable::readState(const QJsonArray& sessions)
{
    using namespace statejson;
    QHash<QString, Entry> read;
    for (int i = 0; i < sessions.size(); ++i) {
        at(place(QStringLiteral("privateSessions"), i), [&] {
            const QJsonObject session = object(sessions.at(i));
            onlyKeys(session, {QStringLiteral("parties"), QStringLiteral("requester"), QStringLiteral("responder"), protocol::state},
                     QStringLiteral("unknown key"));
            const QJsonArray parties = array(session, QStringLiteral("parties"));
            QStringList bare;
            at(QStringLiteral("parties"), [&] {
                if (parties.size() != 2)
                    fail(QStringLiteral("must name two accounts"));
                for (const QJsonValue& party : parties)
                    bare.append(bareJid(party));
            });
            Entry entry;
            entry.requester = anyJid(session, QStringLiteral("requester"));
            entry.responder = anyJid(session, QStringLiteral("responder"), true);
            entry.state = int(whole(session, protocol::state, 1));
            // The other methods tell the sides apart by the requester's bare JID, so it has to be
            // one of the two parties.
            if (!bare.contains(bareOf(entry.requester)))
                at(QStringLiteral("requester"), [] { fail(QStringLiteral("is none of the parties")); });
            // The order in the array does not matter: the same two accounts listed the other way
            // round are caught as a duplicate.
            const QString pair = PrivateSessionKeys::pairName(bare.at(0), bare.at(1));
            if (read.contains(pair))
                fail(QStringLiteral("the pair is listed twice"));
            read.insert(pair, entry);
        });
    }
    // Restored sessions have lost their devices: none of them runs.
    return [this, read] {
        // Nothing in the table changes until this function runs, so input that fails to parse
        // leaves the present sessions alone. It holds its own copy of what was read. The marks are
        // cleared, so restored sessions do not show up as changes.
        m_sessions = read;
        m_changed.clear();
        m_keys.clear();
        forgetRunning();
    };
}

void PrivateSessionTable::notify(const QString& account, const QString& peer, const QString& author,
                                 const QString& recipient, int state, const QByteArray& key)
{
    // Both accounts get the same id and timestamp, as the object is built once per step and only
    // its conversation is changed between the two deliveries.
    QJsonObject notification{{protocol::op, protocol::privateSessionNotification},
                             {protocol::id, QStringLiteral("private-session-%1").arg(m_nextId++)},
                             {protocol::author, author},
                             {protocol::recipient, recipient},
                             {protocol::state, state},
                             {protocol::mode, protectsMediaMode},
                             {protocol::timestamp, QDateTime::currentMSecsSinceEpoch()}};
    // JSON cannot hold raw bytes, hence base64. Without a key the field is absent, not empty.
    if (!key.isEmpty())
        notification.insert(protocol::streamKey, QString::fromLatin1(key.toBase64()));
    // Each side sees the session under the other account's conversation.
    notification.insert(protocol::conversation, peer);
    m_service->deliver(account, notification);
    notification.insert(protocol::conversation, account);
    m_service->deliver(peer, notification);
}

} // namespace nuvv::sim

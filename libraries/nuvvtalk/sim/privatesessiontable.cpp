#include "sim/privatesessiontable.h"

#include "sim/jid.h"
#include "sim/protocol.h"
#include "sim/service.h"
#include "sim/serviceconnection.h"

#include <QDateTime>

namespace nuvv::sim {

namespace {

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
    if (!from.isSignedIn() || !addressed.isValid() || state == 0)
        return;
    const QString peer = addressed.bareText();
    if (peer == own || !m_service->accounts().contains(peer))
        return;

    const QString pair = PrivateSessionKeys::pairName(own, peer);
    auto it = m_sessions.find(pair);
    if (state == requested) {
        // A new request replaces whatever the pair had.
        m_sessions.insert(pair, {from.fullJid(), QString(), requested});
        m_keys.forget(own, peer);
        notify(own, peer, from.fullJid(), peer, requested);
    } else if (state == ended) {
        if (it == m_sessions.end())
            return;
        const QString other = bareOf(it->requester) == own ? it->responder : it->requester;
        m_sessions.erase(it);
        m_keys.forget(own, peer);
        notify(own, peer, from.fullJid(), other.isEmpty() ? peer : other, ended);
    } else {
        // Only the other account can answer a request, and only once.
        if (it == m_sessions.end() || it->state != requested || bareOf(it->requester) != peer)
            return;
        it->responder = from.fullJid();
        it->state = state;
        notify(own, peer, from.fullJid(), it->requester, state, m_keys.renew(own, peer));
    }
}

void PrivateSessionTable::notify(const QString& account, const QString& peer, const QString& author,
                                 const QString& recipient, int state, const QByteArray& key)
{
    QJsonObject notification{{protocol::op, protocol::privateSessionNotification},
                             {protocol::id, QStringLiteral("private-session-%1").arg(m_nextId++)},
                             {protocol::author, author},
                             {protocol::recipient, recipient},
                             {protocol::state, state},
                             {protocol::mode, protectsMediaMode},
                             {protocol::timestamp, QDateTime::currentMSecsSinceEpoch()}};
    if (!key.isEmpty())
        notification.insert(protocol::streamKey, QString::fromLatin1(key.toBase64()));
    // Each side sees the session under the other account's conversation.
    notification.insert(protocol::conversation, peer);
    m_service->deliver(account, notification);
    notification.insert(protocol::conversation, account);
    m_service->deliver(peer, notification);
}

} // namespace nuvv::sim

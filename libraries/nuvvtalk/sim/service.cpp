/*
 * Keeps the table of connections by id and routes messages to them by bare or full JID. A
 * transport handed to attach() becomes a connection, whose login comes back through admit() and
 * whose resource comes from nextResource(). List changes go through changeList(), which raises the
 * version, builds the messages and delivers them to the account's connections. Who is signed in is
 * not stored here: each lookup walks the connections and asks them.
 */
#include "sim/service.h"

#include "nuvv/signinbounds.h"
#include "sim/chatservice.h"
#include "sim/framebudget.h"
#include "sim/jid.h"
#include "sim/logging.h"
#include "sim/protocol.h"
#include "sim/serviceconnection.h"
#include "sim/transport.h"

#include <algorithm>

namespace nuvv::sim {

Service::Service(QObject* parent)
    : QObject(parent)
    , m_chat(new ChatService(this))
{
}

qint64 Service::now() const
{
    return m_chat->clock().now();
}

int Service::attach(Transport* transport)
{
    const int id = m_nextConnectionId++;
    auto* connection = new ServiceConnection(this, transport, id);
    m_connections.insert(id, connection);
    // The id is captured because the connection is already being destroyed when the signal comes.
    // Ids only count up, so the removal cannot hit a later connection.
    connect(connection, &QObject::destroyed, this, [this, id] { m_connections.remove(id); });
    return id;
}

void Service::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    // Only the step from paused to running is announced: it makes each connection handle the
    // messages it queued meanwhile.
    if (!paused)
        emit resumed();
}

void Service::drop(int connectionId, NUVV_DISCONNECT_REASON reason)
{
    // An unknown id, such as that of a connection already gone, gives null and nothing happens.
    if (ServiceConnection* connection = m_connections.value(connectionId))
        connection->drop(reason);
}

void Service::dropAll(NUVV_DISCONNECT_REASON reason)
{
    for (ServiceConnection* connection : qAsConst(m_connections))
        connection->drop(reason);
}

void Service::dropAccount(const QString& account, NUVV_DISCONNECT_REASON reason)
{
    const QList<ServiceConnection*> connections = m_connections.values();
    for (ServiceConnection* connection : connections) {
        if (connection->user() == account)
            connection->drop(reason);
    }
}

void Service::admit(const QString& jid, const QString& password, QObject* requester,
                    std::function<void(NUVV_TALK_ERROR_CODE)> done)
{
    // This answer and the refusals below call `done` before admit() returns, so a caller must have
    // its own state ready before the call.
    if (!m_forcedFailures.isEmpty()) {
        done(m_forcedFailures.dequeue());
        return;
    }
    // Past the bounds the login is not even read: it is told so rather than that its
    // password is wrong.
    const int slash = jid.indexOf(QLatin1Char('/'));
    // The name is everything before the first slash: "anna@host/phone" has a name of 9 characters
    // and a resource of 5. Without a slash the resource counts as 0.
    const int nameLength = slash < 0 ? jid.size() : slash;
    const int resourceLength = slash < 0 ? 0 : jid.size() - slash - 1;
    if (nameLength > signin::maxNameLength || resourceLength > signin::maxResourceLength) {
        qCWarning(lcEngine) << "Engine login refused: a name of" << nameLength << "characters (at most"
                            << signin::maxNameLength << ") or a resource of" << resourceLength
                            << "(at most" << signin::maxResourceLength << ")";
        done(NUVV_TALK_ERROR_PROTOCOL);
        return;
    }
    const Jid parsed(jid.toUtf8().constData());
    if (!parsed.isValid()) {
        done(NUVV_TALK_ERROR_AUTHENTICATION_FAILED);
        return;
    }
    // Only the bare JID is checked. The resource the client asked for is not used further, as a
    // session that gets in is given one by nextResource().
    m_loginChecks.check(parsed.bareText(), password, requester, std::move(done));
}

QString Service::nextResource()
{
    // Resource names are never given twice, across restored states too.
    noteChange();
    return QStringLiteral("sim%1").arg(m_nextResource++);
}

void Service::deliver(const QString& account, const QJsonObject& message, const ServiceConnection* except)
{
    for (ServiceConnection* connection : qAsConst(m_connections)) {
        if (connection != except && connection->user() == account)
            connection->send(message);
    }
}

void Service::deliverToDevice(const QString& fullJid, const QJsonObject& message)
{
    for (ServiceConnection* connection : qAsConst(m_connections)) {
        if (connection->fullJid() == fullJid)
            connection->send(message);
    }
}

bool Service::hasSession(const QString& account) const
{
    return std::any_of(m_connections.cbegin(), m_connections.cend(),
                       [&account](const ServiceConnection* connection) { return connection->user() == account; });
}

QList<ServiceConnection*> Service::connectionsOf(const QString& account) const
{
    QList<ServiceConnection*> connections;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if ((*it)->user() == account)
            connections.append(*it);
    }
    // A QHash has no useful order, but attach() hands out rising ids, so sorting by id puts the
    // oldest connection first.
    std::sort(connections.begin(), connections.end(),
              [](const ServiceConnection* a, const ServiceConnection* b) { return a->id() < b->id(); });
    return connections;
}

// Builds the list as one message, then splits each array it has into framed parts that repeat the
// kind and version. Every part but the last is marked with `more`: two parts of items and one of
// subscriptions make three messages, the first two marked.
QList<QJsonObject> Service::listMessages(const QString& account, EngineList list) const
{
    QJsonObject whole{{protocol::op, protocol::list},
                      {protocol::listKind, int(list)},
                      {protocol::version, QString::number(m_listVersions.version(account, list))}};
    m_contactLists.addItems(account, list, whole);
    QList<QJsonObject> parts;
    for (const QLatin1String key : {protocol::items, protocol::subscriptions}) {
        if (!whole.contains(key))
            continue;
        // Each part carries the other array empty.
        QJsonObject envelope = whole;
        for (const QLatin1String other : {protocol::items, protocol::subscriptions}) {
            if (whole.contains(other))
                envelope.insert(other, QJsonArray());
        }
        envelope.insert(protocol::more, true);
        parts += framebudget::framedMessages(envelope, key, whole.value(key).toArray());
    }
    // Without either array there is nothing to split, and the message goes out as it is.
    if (parts.isEmpty())
        parts.append(whole);
    parts.last().remove(protocol::more);
    return parts;
}

quint64 Service::changeList(const QString& account, EngineList list)
{
    // The version moves first, since listMessages() reads the current one and the parts must carry
    // the new number.
    const quint64 version = m_listVersions.advance(account, list);
    for (const QJsonObject& part : listMessages(account, list))
        deliver(account, part);
    return version;
}

} // namespace nuvv::sim

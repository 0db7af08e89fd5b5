/*
 * Runs one client session: the transport's messages reach handle(), which sorts them by op and
 * passes them to the service's chat, media, private session or contact list code. While a login is
 * checked or the service is paused they queue in m_waiting, and handleWaiting() takes them up
 * again in order. finishLogin() sets the user and signOut() clears it; isSignedIn() is nothing
 * more than that user being set, so the order of steps around both matters.
 */
#include "sim/serviceconnection.h"

#include "sim/chatprotocol.h"
#include "sim/chatservice.h"
#include "sim/framebudget.h"
#include "sim/jid.h"
#include "sim/mediaprotocol.h"
#include "sim/protocol.h"
#include "sim/service.h"
#include "sim/transport.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

namespace nuvv::sim {

ServiceConnection::ServiceConnection(Service* service, Transport* transport, int id)
    : QObject(service)
    , m_service(service)
    , m_transport(transport)
    , m_id(id)
    , m_presenceLater(new QTimer(this))
{
    m_presenceLater->setSingleShot(true);
    // A single-shot timer is no longer active when its timeout fires, so publishPresence() gets
    // past its own isActive() check then.
    connect(m_presenceLater, &QTimer::timeout, this, &ServiceConnection::publishPresence);
    transport->setParent(this);
    connect(transport, &Transport::received, this, &ServiceConnection::handle);
    connect(service, &Service::resumed, this, &ServiceConnection::handleWaiting);
    connect(transport, &Transport::drained, this, [this] {
        // sendWaiting() tells whether more is left, so once the last batch is out a drained
        // transport asks for nothing.
        if (m_moreWaiting && isSignedIn())
            m_moreWaiting = m_service->chat()->sendWaiting(m_user, this);
    });
    // The session is gone: so is its connection, and its user from the contacts' view,
    // once what it sent before is handled.
    connect(transport, &Transport::closed, this, [this] {
        m_closed = true;
        handleWaiting();
    });
}

QString ServiceConnection::fullJid() const
{
    return m_user.isEmpty() ? QString() : m_user + QLatin1Char('/') + m_resource;
}

void ServiceConnection::send(const QJsonObject& message)
{
    // What a session is told is stored before it leaves (an acknowledged message, say); a
    // session that cannot be told so is dropped, and its client sends again.
    if (!m_service->storeChanges() && isSignedIn()) {
        signOut();
        // Straight to the transport, as send() would try to store the changes again first.
        m_transport->send({{protocol::op, protocol::connectionLost}, {protocol::reason, NUVV_DISCONNECT_NETWORK_ERROR}});
        return;
    }
    m_transport->send(message);
}

void ServiceConnection::drop(int reason)
{
    if (!isSignedIn())
        return;
    // Signing out comes first: send() then passes the reason on even if storing fails, and a
    // second drop finds nobody signed in and does nothing.
    signOut();
    send({{protocol::op, protocol::connectionLost}, {protocol::reason, reason}});
}

void ServiceConnection::handle(const QJsonObject& message)
{
    // handleWaiting() loops on the same two conditions. If they differed, a message it took from
    // the front could be appended again behind later ones.
    if (m_checkingLogin || m_service->isPaused()) {
        m_waiting.append(message);
        return;
    }
    const QString op = message.value(protocol::op).toString();
    if (op == protocol::login) {
        handleLogin(message);
    } else if (op == protocol::logout) {
        signOut();
    } else if (op == protocol::presence) {
        handlePresence(message);
    } else if (op == protocol::requestList) {
        handleListRequest(message);
    } else if (op.startsWith(chatprotocol::prefix) && isSignedIn()) {
        m_service->chat()->handle(m_user, fullJid(), message, this);
    } else if (op.startsWith(mediaprotocol::prefix)) {
        if (isSignedIn())
            m_service->peerMedia().handle(*this, message);
    } else if (op == protocol::privateSession) {
        m_service->privateSessions().change(*this, message);
    } else if (isSignedIn()) {
        // Ops that no branch above takes are tried as contact list changes, for a signed-in user
        // only.
        m_service->contactLists().change(m_user, message);
    }
}

void ServiceConnection::handleLogin(const QJsonObject& message)
{
    const QString jid = message.value(protocol::jid).toString();
    const qint64 read = m_service->now();
    // One login at a time: the peer's further frames wait in its connection meanwhile.
    m_checkingLogin = true;
    m_transport->holdBack(true);
    m_service->admit(jid, message.value(protocol::password).toString(), this, [this, jid, read](NUVV_TALK_ERROR_CODE code) {
        m_checkingLogin = false;
        m_transport->holdBack(false);
        // The login is finished before the queue is handled, so that messages sent right behind it
        // already find the user signed in.
        finishLogin(jid, code, read);
        handleWaiting();
    });
}

void ServiceConnection::handleWaiting()
{
    while (!m_checkingLogin && !m_service->isPaused() && !m_waiting.isEmpty())
        handle(m_waiting.takeFirst());
    // A closed session with messages still queued stays until the login answer or the resumed
    // service brings control back here.
    if (m_closed && m_waiting.isEmpty() && !m_checkingLogin && !m_service->isPaused()) {
        signOut();
        deleteLater();
    }
}

void ServiceConnection::finishLogin(const QString& jid, NUVV_TALK_ERROR_CODE code, qint64 read)
{
    if (code != NUVV_TALK_ERROR_NONE) {
        send({{protocol::op, protocol::loginFailed}, {protocol::code, code}});
        return;
    }
    // User and resource come first because fullJid() and the calls below read them. A login as
    // "anna@host/phone" that is given "sim7" becomes "anna@host/sim7".
    m_user = Jid(jid.toUtf8().constData()).bareText();
    m_resource = m_service->nextResource();
    m_transport->trustPeer(m_user);
    const qint64 now = m_service->now();
    // The client hears that it is signed in before the presences and waiting chat items arrive.
    // Both times come from the service's clock: read at 5000 and finished at 5120, the login took
    // 120 ms.
    send({{protocol::op, protocol::loginCompleted},
          {protocol::jid, fullJid()},
          {protocol::serviceTime, double(now)},
          {protocol::loginTook, double(now - read)}});
    for (const QJsonObject& part : m_service->presenceList(m_user))
        send(part);
    m_moreWaiting = m_service->chat()->signedIn(m_user, this);
    m_service->peerMedia().signedIn(*this);
}

void ServiceConnection::signOut()
{
    if (isSignedIn()) {
        // These calls and the offline notice below need the JID, so the fields are cleared last.
        m_service->peerMedia().leave(m_id);
        m_service->privateSessions().leave(fullJid());
    }
    // Left running, the timer would hold back the first presence of the next login on this
    // connection until it fired.
    m_presenceLater->stop();
    // Goes out directly through the service, without drawing on the relay allowance, so contacts
    // see the user leave even when it is spent.
    if (!m_presence.isEmpty())
        m_service->publishPresence(m_user, m_presence, true);
    m_user.clear();
    m_resource.clear();
    m_presence = QJsonObject();
}

void ServiceConnection::handlePresence(const QJsonObject& message)
{
    if (!isSignedIn())
        return;
    // A presence is shown to every contact: a status text past its bound, or other fields
    // past theirs, are not published.
    QJsonObject fields = message;
    // The status text is taken out so that it and the remaining fields are each measured against
    // the bound on their own. A refusal leaves the previous presence in place.
    fields.remove(protocol::message);
    QLatin1String refusal = framebudget::textRefusal(message.value(protocol::message), framebudget::maxTextBytes);
    if (refusal.isEmpty() && framebudget::jsonSize(fields) > framebudget::maxTextBytes)
        refusal = framebudget::tooLongReason;
    if (!refusal.isEmpty()) {
        m_service->chat()->refuse(m_user, m_user, QString(), refusal);
        return;
    }
    m_presence = message;
    // Replaces whatever JID and timestamp the client put in the message.
    m_presence.insert(protocol::jid, fullJid());
    m_presence.insert(protocol::timestamp, QDateTime::currentMSecsSinceEpoch());
    // The user's own resources hear of the change like everybody else.
    send(m_presence);
    publishPresence();
}

void ServiceConnection::publishPresence()
{
    if (m_presence.isEmpty() || m_presenceLater->isActive())
        return;
    // A presence costs its size once for each watcher: 300 bytes seen by 50 accounts take 15000
    // from the allowance. With no watchers the cost is 0 and always fits.
    const qint64 cost = framebudget::jsonSize(m_presence) * m_service->contactLists().watchers(m_user).size();
    RelayBudget& budget = m_service->relayBudget();
    if (budget.take(m_user, cost)) {
        m_service->publishPresence(m_user, m_presence, false);
        return;
    }
    // Only the latest presence counts: whatever the user sets meanwhile goes out then.
    m_presenceLater->start(int(std::clamp<qint64>(budget.msUntil(m_user, cost), 1, 60 * 1000)));
}

// The client's version tells what it holds: the list goes out only when it differs.
void ServiceConnection::handleListRequest(const QJsonObject& message)
{
    // A missing or non-numeric kind becomes -1 and is meant to fall outside the range, which is
    // checked before the cast to EngineList.
    const int kind = message.value(protocol::listKind).toInt(-1);
    if (!isSignedIn() || kind < int(EngineList::PrivacyLists) || kind > int(EngineList::Rooms))
        return;
    const auto list = EngineList(kind);
    // A version that is missing or does not parse counts as 0.
    const quint64 held = message.value(protocol::version).toString().toULongLong();
    if (held == m_service->listVersions().version(m_user, list))
        return;
    for (const QJsonObject& part : m_service->listMessages(m_user, list))
        send(part);
}

} // namespace nuvv::sim

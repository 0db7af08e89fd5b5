// The session's private-session steps and the service's notifications of them.

#include "nuvv/iprivatesession.h"

#include "sim/privatesessionnotification.h"
#include "sim/protocol.h"
#include "sim/session.h"
#include "sim/world.h"

#include <QDateTime>

namespace nuvv::sim {

// Sends one step of a private session, named by its conversation's full address. Without a login,
// a state or a valid conversation nothing is sent, and the caller isn't told.
void Session::sendPrivateSessionStep(const IPrivateSession* state)
{
    if (m_state != LoggedIn || !state || !state->conversation() || !state->conversation()->isValid())
        return;
    send({{protocol::op, protocol::privateSession},
          {protocol::conversation, QString::fromUtf8(state->conversation()->full())},
          {protocol::state, state->state()},
          {protocol::reason, state->reason()}});
}

// Hands the service's step on as a notification that lives on the stack, so it is gone once
// privateSessionNotification() returns.
void Session::handlePrivateSessionNotification(const QJsonObject& message)
{
    if (m_state != LoggedIn)
        return;
    // The key of an accepted session comes with the step, from wherever the service runs.
    const QString conversation = message.value(protocol::conversation).toString();
    const QJsonValue key = message.value(protocol::streamKey);
    // A step without a key, or with one that isn't a string, leaves the stored keys as they are.
    if (key.isString()) {
        // The key is filed under this session's own bare address and the conversation. This
        // happens before the notification goes out, so whoever handles that can already find the
        // key.
        World::instance()->privateSessionKeys().adopt(m_ownJid.bareText(), conversation,
                                                      QByteArray::fromBase64(key.toString().toLatin1()));
    }
    PrivateSessionNotification notification;
    notification.setId(message.value(protocol::id).toString().toUtf8().constData());
    notification.setConversation(jid(conversation).get());
    notification.setAuthor(jid(message.value(protocol::author).toString()).get());
    notification.setRecipient(jid(message.value(protocol::recipient).toString()).get());
    notification.setState(message.value(protocol::state).toInt());
    notification.setMode(message.value(protocol::mode).toInt());
    // Milliseconds since the epoch, in UTC; a missing timestamp reads as 0 and gives the start of
    // 1970.
    const qint64 when = qint64(message.value(protocol::timestamp).toDouble());
    notification.setTime(time(QDateTime::fromMSecsSinceEpoch(when, Qt::UTC)).get());
    privateSessionNotification(&notification);
}

} // namespace nuvv::sim

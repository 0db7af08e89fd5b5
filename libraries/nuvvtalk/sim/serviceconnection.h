#pragma once

#include "nuvv/types.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

class QTimer;

namespace nuvv::sim {

class Service;
class Transport;

// The service's side of one client session: who is signed in on it and with what
// presence.
class ServiceConnection : public QObject
{
    Q_OBJECT

public:
    // Takes over the transport end.
    ServiceConnection(Service* service, Transport* transport, int id);

    int id() const { return m_id; }
    bool isSignedIn() const { return !m_user.isEmpty(); }
    // The bare JID of the signed-in user; empty when nobody is.
    QString user() const { return m_user; }
    QString fullJid() const;
    // The presence the session set last, with its full JID and time; empty before.
    QJsonObject presence() const { return m_presence; }

    void send(const QJsonObject& message);
    // Ends the connection's sign-in and tells the session why.
    void drop(int reason);

private:
    void handle(const QJsonObject& message);
    // Handles what waited for a login check or for the paused service to go on.
    void handleWaiting();
    void handleLogin(const QJsonObject& message);
    // `read`: the service's time when it read the login.
    void finishLogin(const QString& jid, NUVV_TALK_ERROR_CODE code, qint64 read);
    void handlePresence(const QJsonObject& message);
    void handleListRequest(const QJsonObject& message);
    // Shows the latest presence to the contacts, within the user's relay allowance; past
    // it, once the allowance has room again.
    void publishPresence();
    // Signs the user out; contacts who saw a presence see the resource go offline, and the
    // private sessions of this device end.
    void signOut();

    Service* m_service;
    Transport* m_transport;
    int m_id;
    QString m_user;
    QString m_resource;
    QJsonObject m_presence;
    QTimer* m_presenceLater;
    // Items that waited for the user follow in batches, each once the peer read the last.
    bool m_moreWaiting = false;
    // A login is checked: what the peer sends meanwhile waits for its answer.
    bool m_checkingLogin = false;
    // The session's end of the transport is gone.
    bool m_closed = false;
    QList<QJsonObject> m_waiting;
};

} // namespace nuvv::sim

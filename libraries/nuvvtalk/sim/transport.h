#pragma once

#include <QJsonObject>
#include <QObject>

namespace nuvv::sim {

// The one road between the session half (what the client sees) and the service half
// (accounts, lists, conversations, calls). Messages are JSON objects with an "op"
// key; each side answers only through messages.
class Transport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void send(const QJsonObject& message) = 0;
    // The peer signed in to the account: an end that holds strangers to short frames takes
    // frames of any length from it from now on, within the account's share of memory.
    virtual void trustPeer(const QString& account) { Q_UNUSED(account) }
    // While held, an end that reads its peer from a socket hands on no further message:
    // the peer's frames wait there. Other ends hand on what was already sent.
    virtual void holdBack(bool held) { Q_UNUSED(held) }

signals:
    void received(const QJsonObject& message);
    // The other side went away.
    void closed();
    // The other side has read everything sent to it so far, as far as this end can tell.
    void drained();
};

} // namespace nuvv::sim

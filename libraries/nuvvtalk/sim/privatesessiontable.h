#pragma once

#include "sim/privatesessionkeys.h"
#include "sim/statejson.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace nuvv::sim {

class Service;
class ServiceConnection;

// The private sessions the service negotiates: at most one per pair of accounts,
// requested by one device and accepted by a device of the other account. Every
// signed-in session of both accounts hears of each step, so each device can tell
// whether it is the session's party.
class PrivateSessionTable
{
public:
    explicit PrivateSessionTable(Service* service);

    // A request (state 1), an answer (any state but 0, 1 and 4) or an ending (4) sent
    // by the user signed in on `from` to the contact its conversation names (a bare
    // JID or one device's full JID). Steps that do not fit the pair's session are
    // dropped.
    void change(const ServiceConnection& from, const QJsonObject& message);
    // The device (a full JID) signed out or went: every session it requested or answered
    // ends, and both accounts hear of it. Nothing of a private session outlives its device.
    void leave(const QString& fullJid);
    // The two devices (full JIDs) of the established session between the two accounts;
    // none while the pair has no session, its request waits or a device is not signed in.
    QStringList devices(const QString& account, const QString& peer) const;
    // The id of the established session between the two accounts (bare JIDs), one no other
    // session has, while its devices are those that set it up since the service started;
    // empty without one. Any thread.
    QString runningSession(const QString& account, const QString& peer) const;
    // Called with a running session's id when it ends: a party ends it, a new request
    // replaces it, or one of its devices goes. Null: nobody. clear() takes it away.
    void setEndHandler(std::function<void(const QString&)> handler) { m_endHandler = std::move(handler); }
    // The sessions as the service's saved state has them: [{"parties": [bare JID, bare
    // JID], "requester", "responder" (empty while the request waits), "state"}], in
    // pair order. Their keys stay out: only the devices need them, and they hold them.
    QJsonArray exportState() const;
    // The entries of the sessions begun, changed or ended since the last call (of every
    // session when `whole`), by pair; null for those gone.
    QHash<QString, QJsonValue> takeChanges(bool whole);
    // Reads such an array (throws statejson::StateError); the restore puts its sessions
    // in place of all others.
    statejson::Restore readState(const QJsonArray& sessions);

    void clear();

private:
    struct Entry
    {
        QString requester;
        QString responder;
        int state = 0;
        // Given when the session is established.
        QString id;
    };

    static QJsonObject exportEntry(const QString& pair, const Entry& entry);
    // The pair's session `entry` is over: it runs no more, and the end handler hears of it.
    void sessionEnded(const QString& pair, const Entry& entry);
    void forgetRunning();

    void notify(const QString& account, const QString& peer, const QString& author, const QString& recipient,
                int state, const QByteArray& key = QByteArray());

    Service* m_service;
    QHash<QString, Entry> m_sessions;
    QSet<QString> m_changed;
    // The service's keys; the session halves hold the ones they were sent.
    PrivateSessionKeys m_keys;
    int m_nextId = 1;
    std::function<void(const QString&)> m_endHandler;
    // The running sessions' ids by pair, also read on other threads.
    mutable std::mutex m_runningMutex;
    QHash<QString, QString> m_running;
};

} // namespace nuvv::sim

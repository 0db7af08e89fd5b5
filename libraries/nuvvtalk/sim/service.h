#pragma once

#include "nuvv/sim.h"
#include "nuvv/types.h"
#include "sim/accounttable.h"
#include "sim/contactlists.h"
#include "sim/listversions.h"
#include "sim/loginchecks.h"
#include "sim/peermediaroutes.h"
#include "sim/privatesessiontable.h"
#include "sim/relaybudget.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QQueue>

#include <atomic>
#include <functional>

namespace nuvv::sim {

class ChatService;
class ServiceConnection;
class Transport;

// The service half of the simulated engine: accounts and the sessions signed in to
// them. Every answer leaves through the session's transport.
class Service : public QObject
{
    Q_OBJECT

public:
    explicit Service(QObject* parent = nullptr);

    AccountTable& accounts() { return m_accounts; }
    ListVersions& listVersions() { return m_listVersions; }
    ChatService* chat() const { return m_chat; }
    PrivateSessionTable& privateSessions() { return m_privateSessions; }
    ContactLists& contactLists() { return m_contactLists; }
    PeerMediaRoutes& peerMedia() { return m_peerMedia; }
    RelayBudget& relayBudget() { return m_relayBudget; }
    // The service's own time in milliseconds since the epoch: what orders and stamps its
    // changes, whatever its clients' clocks say.
    qint64 now() const;

    // Serves a new session over the given transport end (taken over); returns the
    // connection's id.
    int attach(Transport* transport);
    void drop(int connectionId, NUVV_DISCONNECT_REASON reason);
    void dropAll(NUVV_DISCONNECT_REASON reason);
    // Every connection signed in to the account (a bare JID).
    void dropAccount(const QString& account, NUVV_DISCONNECT_REASON reason);

    // The next logins fail with these codes, in order, whatever their credentials.
    void failNextLogin(NUVV_TALK_ERROR_CODE code) { m_forcedFailures.enqueue(code); }
    void clearForcedFailures() { m_forcedFailures.clear(); }

    // The answer to a login on a connection: NONE or the failure code. A name or resource
    // past the sign-in bounds is refused at once as a protocol error.
    // Checks a login off the engine's thread; `done` hears the answer on it, unless
    // `requester` is gone by then.
    void admit(const QString& jid, const QString& password, QObject* requester,
               std::function<void(NUVV_TALK_ERROR_CODE)> done);
    void waitForLoginChecks() { m_loginChecks.waitForDone(); }
    QString nextResource();

    // Sends a message to every connection signed in to the account (a bare JID) but
    // `except`.
    void deliver(const QString& account, const QJsonObject& message, const ServiceConnection* except = nullptr);
    // Sends a message to the connection signed in as the full JID, if any.
    void deliverToDevice(const QString& fullJid, const QJsonObject& message);
    // Whether a connection is signed in to the account.
    bool hasSession(const QString& account) const;
    ServiceConnection* connection(int connectionId) const { return m_connections.value(connectionId); }
    // The connections signed in to the account, oldest first.
    QList<ServiceConnection*> connectionsOf(const QString& account) const;
    // The messages that carry an account's whole list at its current version: one, or
    // parts that each fit a frame.
    QList<QJsonObject> listMessages(const QString& account, EngineList list) const;
    // Moves the list to its next version and sends it to the account's sessions.
    quint64 changeList(const QString& account, EngineList list);

    // Sends a resource's presence (or, `gone`, its going offline) to the sessions of
    // every account whose roster sees the user.
    void publishPresence(const QString& user, const QJsonObject& presence, bool gone);
    // The messages with the presences of the signed-in resources of every contact whose
    // presence reaches the account, in parts that each fit a frame.
    QList<QJsonObject> presenceList(const QString& account) const;
    // What the two accounts may see of each other's presence changed (a contact made,
    // a block set or lifted): each one's signed-in sessions get the other's resources
    // as they are now, or gone where the presence no longer reaches them.
    void renewPresence(const QString& account, const QString& contact);

    // A paused service takes in what sessions send and answers nothing, as a stopped
    // process would; going on, it handles what waited in order (nuvv/sim.h: setServicePaused).
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);

    // The lasting state (nuvv/sim.h: exportServiceState, importServiceState).
    QJsonObject exportState() const;
    // The lasting state's format and counters: changes give the rest by entries and items.
    QJsonObject exportParts() const;
    bool importState(const QJsonObject& state, QString* error);
    // The lasting state changed: the change handler runs after this turn, once.
    void noteChange();
    // Everything may have changed (reset, loaded, imported): the next changes taken are whole.
    void markWholeChanged() { m_wholeChanged = true; }
    ServiceStateChanges takeStateChanges(bool whole = false);
    // Runs the change handler now for a change noted in this turn, if any, or for changes
    // it did not keep yet; whether the state is kept.
    bool storeChanges();
    void setChangeHandler(std::function<bool()> handler)
    {
        m_changeHandler = std::move(handler);
        m_unkept = false;
    }

signals:
    void resumed();

private:
    AccountTable m_accounts;
    LoginChecks m_loginChecks{&m_accounts};
    ListVersions m_listVersions;
    ChatService* m_chat;
    PrivateSessionTable m_privateSessions{this};
    ContactLists m_contactLists{this};
    PeerMediaRoutes m_peerMedia{this};
    RelayBudget m_relayBudget;
    QHash<int, ServiceConnection*> m_connections;
    QQueue<NUVV_TALK_ERROR_CODE> m_forcedFailures;
    int m_nextConnectionId = 1;
    int m_nextResource = 1;
    std::function<bool()> m_changeHandler;
    std::atomic_bool m_changeNoted{false};
    // The handler did not keep the last changes it was given.
    bool m_unkept = false;
    bool m_wholeChanged = false;
    bool m_paused = false;
};

} // namespace nuvv::sim

#pragma once

#include "nuvv/types.h"
#include "sim/accounttable.h"

#include <QHash>
#include <QObject>
#include <QQueue>

namespace nuvv::sim {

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

    // Serves a new session over the given transport end (taken over); returns the
    // connection's id.
    int attach(Transport* transport);
    void drop(int connectionId, NUVV_DISCONNECT_REASON reason);
    void dropAll(NUVV_DISCONNECT_REASON reason);

    // The next logins fail with these codes, in order, whatever their credentials.
    void failNextLogin(NUVV_TALK_ERROR_CODE code) { m_forcedFailures.enqueue(code); }
    void clearForcedFailures() { m_forcedFailures.clear(); }

    // The answer to a login on a connection: NONE or the failure code.
    NUVV_TALK_ERROR_CODE admit(const QString& jid, const QString& password);
    QString nextResource();

private:
    AccountTable m_accounts;
    QHash<int, ServiceConnection*> m_connections;
    QQueue<NUVV_TALK_ERROR_CODE> m_forcedFailures;
    int m_nextConnectionId = 1;
    int m_nextResource = 1;
};

} // namespace nuvv::sim

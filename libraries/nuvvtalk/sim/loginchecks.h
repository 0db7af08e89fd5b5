#pragma once

#include "nuvv/types.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QThreadPool>

#include <functional>

namespace nuvv::sim {

class AccountTable;

// Checks the passwords of sign-ins on a few threads of its own: a check may take long
// (the host's hash rounds), and the engine's thread serves the sessions signed in
// meanwhile. Only so many checks wait at once, and only a few for one account, so that
// guessing at one account keeps nobody else out; past them a sign-in is refused at once.
class LoginChecks : public QObject
{
    Q_OBJECT

public:
    static constexpr int threads = 2;
    static constexpr int maxWaiting = 32;
    static constexpr int perAccount = 4;
    static constexpr int refusalPauseMs = 1000;

    explicit LoginChecks(AccountTable* accounts);
    // Waits for the checks underway; their answers go nowhere.
    ~LoginChecks() override;

    // Checks the bare JID's password and gives the answer to `done` on this object's
    // thread, unless `requester` is gone by then. With maxWaiting checks waiting already,
    // or perAccount of this JID's, `done` hears after refusalPauseMs that the service cannot
    // check it now. A JID no account has fails at once, without a check.
    void check(const QString& jid, const QString& password, QObject* requester,
               std::function<void(NUVV_TALK_ERROR_CODE)> done);
    // Returns once no check is underway; their answers come on a later turn.
    void waitForDone() { m_pool.waitForDone(); }

private:
    AccountTable* m_accounts;
    int m_waiting = 0;
    // Checks waiting, by bare JID.
    QHash<QString, int> m_accountsWaiting;
    // Refusals since the last line in the log, and when that line was written.
    int m_refusedUnlogged = 0;
    QElapsedTimer m_lastRefusalLogged;
    // Last: it is gone, with its threads, before anything they use.
    QThreadPool m_pool;
};

} // namespace nuvv::sim

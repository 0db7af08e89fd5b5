#pragma once

#include "nuvv/types.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <functional>
#include <mutex>

class QThread;

namespace nuvv::sim {

class AccountTable;

// Checks the passwords of sign-ins on a few threads of its own (signin::checkingThreads):
// a check may take long (the host's hash rounds), and the engine's thread serves the
// sessions signed in meanwhile. Only signin::maxChecks wait at once, and only
// signin::maxChecksPerAccount for one account; past them a sign-in is refused at once.
// A sign-in is refused at once as well while no checking thread can be started, so that
// nothing waits for a thread that never comes.
class LoginChecks : public QObject
{
    Q_OBJECT

public:
    static constexpr int refusalPauseMs = 1000;
    static constexpr qint64 defaultStackBytes = 8 * 1024 * 1024;
    // The stack a checking thread starts with: defaultStackBytes unless a test changed it.
    static qint64 stackBytes();
    // 0 or less puts the default back.
    static void setStackBytes(qint64 bytes);

    explicit LoginChecks(AccountTable* accounts);
    // Waits only for the checks underway; those still waiting are dropped, and no answer
    // goes anywhere.
    ~LoginChecks() override;

    // Checks the bare JID's password and gives the answer to `done` on this object's
    // thread, unless `requester` is gone by then. With signin::maxChecks checks waiting
    // already, or signin::maxChecksPerAccount of this JID's, or no thread to check on,
    // `done` hears after refusalPauseMs that the service cannot check it now. A JID no
    // account has fails at once, without a check.
    void check(const QString& jid, const QString& password, QObject* requester,
               std::function<void(NUVV_TALK_ERROR_CODE)> done);
    // Returns once no check is waiting or underway; their answers come on a later turn.
    void waitForDone();

private:
    struct Check
    {
        QString jid;
        QString password;
        QPointer<QObject> requester;
        std::function<void(NUVV_TALK_ERROR_CODE)> done;
    };

    // Starts a checking thread while there are fewer than signin::checkingThreads; false
    // when none runs.
    bool haveThread();
    void work();
    void finish(const Check& check, NUVV_TALK_ERROR_CODE code);
    void refuse(QObject* requester, std::function<void(NUVV_TALK_ERROR_CODE)> done, const char* why);

    AccountTable* m_accounts;
    int m_waiting = 0;
    // Checks waiting or underway, by bare JID.
    QHash<QString, int> m_accountsWaiting;
    // Refusals since the last line in the log, and when that line was written.
    int m_refusedUnlogged = 0;
    QElapsedTimer m_lastRefusalLogged;

    // Shared with the checking threads.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QList<Check> m_queue;
    int m_busy = 0;
    bool m_stopping = false;
    QList<QThread*> m_threads;
};

} // namespace nuvv::sim

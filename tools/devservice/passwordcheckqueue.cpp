/*
 * Admits, delays or refuses password checks by three counts kept under one mutex. check takes a
 * place and waits for a free thread, then hashes with the mutex unlocked. release gives the place
 * back and wakes one waiter.
 */
#include "passwordcheckqueue.h"

#include "nuvv/signinbounds.h"
#include "resterror.h"

namespace signin = nuvv::sim::signin;

bool PasswordCheckQueue::check(const QString& accountId, const QString& password,
                               const Credentials::PasswordHash& stored)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_checks >= signin::maxChecks || m_accounts.value(accountId) >= signin::maxChecksPerAccount)
            RestError::raise(503, QStringLiteral("too many sign-ins at once; try again shortly"));
        ++m_checks;
        ++m_accounts[accountId];
        // The waiting check already counts in m_checks, which bounds the waiters too.
        m_freed.wait(lock, [this] { return m_running < signin::checkingThreads; });
        ++m_running;
    }
    // Gives the place back on return and on an exception alike. It stands outside the locked block
    // because release takes the same mutex.
    struct Place
    {
        PasswordCheckQueue* queue;
        const QString& accountId;
        ~Place() { queue->release(accountId); }
    } place{this, accountId};
    return Credentials::checkPassword(password, stored);
}

void PasswordCheckQueue::release(const QString& accountId)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        --m_checks;
        // Dropping the entry at zero keeps the table from growing with every account name tried.
        if (--m_accounts[accountId] <= 0)
            m_accounts.remove(accountId);
    }
    m_freed.notify_one();
}

#include "passwordcheckqueue.h"

#include "resterror.h"

bool PasswordCheckQueue::check(const QString& accountId, const QString& password,
                               const Credentials::PasswordHash& stored)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const QString busy = QStringLiteral("too many sign-ins at once; try again shortly");
        if (m_accounts.value(accountId) >= perAccount)
            RestError::raise(503, busy);
        if (m_running >= running) {
            if (m_waiting >= maxWaiting)
                RestError::raise(503, busy);
            ++m_accounts[accountId];
            ++m_waiting;
            m_freed.wait(lock, [this] { return m_running < running; });
            --m_waiting;
        } else {
            ++m_accounts[accountId];
        }
        ++m_running;
    }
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
        if (--m_accounts[accountId] <= 0)
            m_accounts.remove(accountId);
    }
    m_freed.notify_one();
}

#include "passwordcheckqueue.h"

#include "resterror.h"

bool PasswordCheckQueue::check(const QString& password, const Credentials::PasswordHash& stored)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_running >= running) {
            if (m_waiting >= maxWaiting)
                RestError::raise(503, QStringLiteral("too many sign-ins at once; try again shortly"));
            ++m_waiting;
            m_freed.wait(lock, [this] { return m_running < running; });
            --m_waiting;
        }
        ++m_running;
    }
    struct Place
    {
        PasswordCheckQueue* queue;
        ~Place()
        {
            {
                std::lock_guard<std::mutex> lock(queue->m_mutex);
                --queue->m_running;
            }
            queue->m_freed.notify_one();
        }
    } place{this};
    return Credentials::checkPassword(password, stored);
}

#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace NuvvTest {

// While it lives, the global thread pool has one thread and holds it: work sent to the pool
// waits until release(). What a suite sees meanwhile was done on the caller's thread.
class HeldPool
{
public:
    HeldPool()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->waitForDone();
        pool->setMaxThreadCount(1);
        // The task keeps its semaphores: it may wake after the holder is gone.
        pool->start([started = m_started, release = m_release] {
            started->release();
            release->acquire();
        });
        m_held = m_started->tryAcquire(1, 10000);
    }

    ~HeldPool() { release(); }

    // Whether the pool's thread was taken; false on a pool that started nothing.
    bool isHeld() const { return m_held; }

    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_release->release();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }

private:
    Q_DISABLE_COPY(HeldPool)
    const int m_threads;
    const std::shared_ptr<QSemaphore> m_started = std::make_shared<QSemaphore>();
    const std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
    bool m_held = false;
    bool m_released = false;
};

} // namespace NuvvTest

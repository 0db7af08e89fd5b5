#include "connectionthreads.h"

#include <chrono>
#include <system_error>

namespace NuvvTest {

namespace {

// A thread without work for this long ends; a burst of connections leaves no crowd behind.
constexpr auto idleLifetime = std::chrono::seconds(10);

} // namespace

ConnectionThreads::ConnectionThreads(size_t largest)
    : m_largest(largest)
{
}

ConnectionThreads::~ConnectionThreads()
{
    shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> job)
{
    std::vector<std::thread> finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
        finished.swap(m_finished);
        // Waiting threads not yet woken count against the jobs already queued.
        if (m_idle < m_jobs.size() && m_threads.size() < m_largest) {
            try {
                std::thread thread([this] { work(); });
                const std::thread::id id = thread.get_id();
                m_threads.emplace(id, std::move(thread));
            } catch (const std::system_error&) {
                // The system has no thread to spare: the job waits for a running one.
            }
        }
    }
    m_wake.notify_one();
    join(finished);
}

void ConnectionThreads::shutdown()
{
    std::vector<std::thread> finished;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_shutdown = true;
        m_wake.notify_all();
        m_ended.wait(lock, [this] { return m_threads.empty(); });
        finished.swap(m_finished);
    }
    join(finished);
}

void ConnectionThreads::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool woken = m_wake.wait_for(lock, idleLifetime, [this] { return !m_jobs.empty() || m_shutdown; });
        --m_idle;
        if (m_jobs.empty()) {
            if (!woken || m_shutdown)
                break;
            continue;
        }
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
    // The next enqueue() or shutdown() joins this thread once it has returned.
    const auto self = m_threads.find(std::this_thread::get_id());
    m_finished.push_back(std::move(self->second));
    m_threads.erase(self);
    m_ended.notify_all();
}

void ConnectionThreads::join(std::vector<std::thread>& threads)
{
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace NuvvTest

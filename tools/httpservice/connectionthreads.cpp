#include "connectionthreads.h"

#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

namespace NuvvTest {

namespace {

// A thread without work for this long ends; a burst of connections leaves no crowd behind.
constexpr auto idleLifetime = std::chrono::seconds(10);

// The queueing time of each pool thread's current job, kept per thread id rather than in
// thread-local storage (see the answered flags of the test service).
class QueueTimes
{
public:
    void set(std::chrono::steady_clock::time_point queued)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_times[std::this_thread::get_id()] = queued;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_times.erase(std::this_thread::get_id());
    }
    std::chrono::steady_clock::time_point get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_times.find(std::this_thread::get_id());
        return found == m_times.end() ? std::chrono::steady_clock::now() : found->second;
    }

private:
    std::mutex m_mutex;
    std::map<std::thread::id, std::chrono::steady_clock::time_point> m_times;
};

QueueTimes& queueTimes()
{
    static QueueTimes times;
    return times;
}

} // namespace

ConnectionThreads::ConnectionThreads(size_t largest, std::chrono::milliseconds overdueAfter)
    : m_largest(largest)
    , m_overdueAfter(overdueAfter)
{
    if (m_overdueAfter.count() > 0)
        m_overdueThread = std::thread([this] { runOverdue(); });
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
        m_jobs.push_back({std::move(job), std::chrono::steady_clock::now()});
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
    m_overdueWake.notify_one();
    join(finished);
}

void ConnectionThreads::shutdown()
{
    std::vector<std::thread> finished;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_shutdown = true;
        m_wake.notify_all();
        m_overdueWake.notify_all();
        m_ended.wait(lock, [this] { return m_threads.empty(); });
        finished.swap(m_finished);
    }
    join(finished);
    if (m_overdueThread.joinable())
        m_overdueThread.join();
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
        runFront(lock);
    }
    // The next enqueue() or shutdown() joins this thread once it has returned.
    const auto self = m_threads.find(std::this_thread::get_id());
    m_finished.push_back(std::move(self->second));
    m_threads.erase(self);
    m_ended.notify_all();
}

void ConnectionThreads::runOverdue()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_shutdown) {
        if (m_jobs.empty()) {
            m_overdueWake.wait(lock);
            continue;
        }
        // The queue is in order of arrival: its front is due first.
        const auto due = m_jobs.front().queued + m_overdueAfter;
        if (std::chrono::steady_clock::now() < due) {
            m_overdueWake.wait_until(lock, due);
            continue;
        }
        runFront(lock);
    }
}

// Takes the oldest connection off the queue and serves it with the lock released.
void ConnectionThreads::runFront(std::unique_lock<std::mutex>& lock)
{
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    lock.unlock();
    run(job);
    lock.lock();
}

void ConnectionThreads::run(Job& job)
{
    queueTimes().set(job.queued);
    job.run();
    queueTimes().clear();
}

std::chrono::steady_clock::time_point ConnectionThreads::queuedAt()
{
    return queueTimes().get();
}

void ConnectionThreads::join(std::vector<std::thread>& threads)
{
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace NuvvTest

#include "connectionthreads.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

namespace NuvvTest {

namespace {

// A thread without work for this long ends; a burst of connections leaves no crowd behind.
constexpr auto idleLifetime = std::chrono::seconds(10);

// What each pool thread runs now: its job's queueing time, its pool and whether the job
// asked to wait for its request, kept per thread id rather than in thread-local storage
// (see the answered flags of the test service).
struct Running
{
    std::chrono::steady_clock::time_point queued;
    ConnectionThreads* pool = nullptr;
    bool parked = false;
    int sock = -1;
    std::chrono::steady_clock::time_point due;
    WaitingRoom::Arrived arrived;
};

class RunningJobs
{
public:
    void set(const Running& running)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running[std::this_thread::get_id()] = running;
    }
    Running take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_running.find(std::this_thread::get_id());
        if (found == m_running.end())
            return {};
        Running running = std::move(found->second);
        m_running.erase(found);
        return running;
    }
    ConnectionThreads* pool()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_running.find(std::this_thread::get_id());
        return found == m_running.end() ? nullptr : found->second.pool;
    }
    std::chrono::steady_clock::time_point queuedAt()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_running.find(std::this_thread::get_id());
        return found == m_running.end() ? std::chrono::steady_clock::now() : found->second.queued;
    }
    bool park(int sock, std::chrono::steady_clock::time_point due, WaitingRoom::Arrived arrived)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_running.find(std::this_thread::get_id());
        if (found == m_running.end() || !found->second.pool)
            return false;
        found->second.parked = true;
        found->second.sock = sock;
        found->second.due = due;
        found->second.arrived = std::move(arrived);
        return true;
    }

private:
    std::mutex m_mutex;
    std::map<std::thread::id, Running> m_running;
};

RunningJobs& runningJobs()
{
    // Never destroyed: a pool thread of a service still serving as the process exits would
    // otherwise find the table gone under it.
    static RunningJobs* const jobs = new RunningJobs;
    return *jobs;
}

} // namespace

ConnectionThreads::ConnectionThreads(size_t largest, std::chrono::milliseconds overdueAfter, size_t largestWaiting)
    : m_largest(largest)
    , m_overdueAfter(overdueAfter)
    , m_waiting(largestWaiting, [this](std::function<void()> job, std::chrono::steady_clock::time_point accepted) {
        add({std::move(job), accepted});
    })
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
    add({std::move(job), std::chrono::steady_clock::now()});
}

void ConnectionThreads::add(Job job)
{
    std::vector<std::thread> finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // In order of acceptance: a connection back from the waiting room goes before
        // those accepted after it.
        const auto later = std::upper_bound(m_jobs.begin(), m_jobs.end(), job.queued,
                                            [](const auto& queued, const Job& queuedJob) { return queued < queuedJob.queued; });
        // A connection overdue already is only ended, which the overdue thread does: a crowd
        // whose deadlines passed together makes no crowd of threads.
        const bool overdue = m_overdueAfter.count() > 0 && std::chrono::steady_clock::now() >= job.queued + m_overdueAfter;
        m_jobs.insert(later, std::move(job));
        finished.swap(m_finished);
        // Waiting threads not yet woken count against the jobs already queued.
        if (!overdue && m_idle < m_jobs.size() && m_threads.size() < m_largest) {
            try {
                std::thread thread([this] { work(); });
                const std::thread::id id = thread.get_id();
                m_threads.emplace(id, std::move(thread));
                m_outOfThreads = false;
            } catch (const std::system_error&) {
                // The system has no thread to spare: the job waits for a running one.
                m_outOfThreads = true;
            }
        }
    }
    m_wake.notify_one();
    m_overdueWake.notify_one();
    join(finished);
}

void ConnectionThreads::shutdown()
{
    // The connections still waiting for their requests end first: none comes back.
    m_waiting.shutdown();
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

size_t ConnectionThreads::busy()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads.size() - m_idle;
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
    Running running;
    running.queued = job.queued;
    running.pool = this;
    runningJobs().set(running);
    job.run();
    Running ran = runningJobs().take();
    if (ran.parked)
        m_waiting.add(ran.sock, job.queued, ran.due, std::move(ran.arrived), std::move(job.run));
}

std::chrono::steady_clock::time_point ConnectionThreads::queuedAt()
{
    return runningJobs().queuedAt();
}

bool ConnectionThreads::park(int sock, std::chrono::steady_clock::time_point due, WaitingRoom::Arrived arrived)
{
    return runningJobs().park(sock, due, std::move(arrived));
}

bool ConnectionThreads::othersWaiting()
{
    ConnectionThreads* pool = runningJobs().pool();
    return pool && pool->hasJobsWithoutThread();
}

bool ConnectionThreads::hasJobsWithoutThread()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs.size() > m_idle && (m_outOfThreads || m_threads.size() >= m_largest);
}

size_t ConnectionThreads::defaultLargestWaiting()
{
    rlimit files = {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return 4096;
    return std::max<size_t>(size_t(files.rlim_cur) / 2, 16);
}

void ConnectionThreads::join(std::vector<std::thread>& threads)
{
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace NuvvTest

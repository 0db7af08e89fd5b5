#pragma once

#include "waitingroom.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace NuvvTest {

// The server's connections, each served on a thread of its own: a thread is made when
// none is free, up to `largest`, and ends after a while without work. With a fixed pool,
// as many slow clients as it had threads held every other request back. A connection that
// waits for a thread longer than `overdueAfter` (its first head's deadline; zero: never)
// is handed to a thread of its own that only ends it, so that no one waits past it.
// A connection whose request has not arrived gives its thread back and waits in a
// WaitingRoom (park()) for at most `largestWaiting` others.
class ConnectionThreads : public httplib::TaskQueue
{
public:
    explicit ConnectionThreads(size_t largest, std::chrono::milliseconds overdueAfter = {},
                               size_t largestWaiting = defaultLargestWaiting());
    ~ConnectionThreads() override;

    void enqueue(std::function<void()> job) override;
    // Runs the jobs still waiting, then ends every thread.
    void shutdown() override;

    // When the job the calling thread runs was queued: a connection's acceptance, from which
    // its deadlines count however long it waited for a thread. Now on a thread of no pool.
    static std::chrono::steady_clock::time_point queuedAt();
    // Called from a job: once it returns, its connection waits without a thread until
    // `arrived` says its request is there, or until `due`, and then runs the job again
    // (with queuedAt() as it was). False, parking nothing, on a thread of no pool.
    static bool park(int sock, std::chrono::steady_clock::time_point due, WaitingRoom::Arrived arrived);
    // Called from a job: whether connections of its pool wait for a thread with none free.
    static bool othersWaiting();
    // Half the connections the process may open, which leaves room for those served.
    static size_t defaultLargestWaiting();

    // The threads that serve a connection now.
    size_t busy();

private:
    struct Job
    {
        std::function<void()> run;
        std::chrono::steady_clock::time_point queued;
    };

    void add(Job job);
    bool hasJobsWithoutThread();
    void work();
    // Runs the jobs that waited past their deadline, one after another, until shutdown.
    void runOverdue();
    // Runs a job taken from the queue; called without the lock.
    void runFront(std::unique_lock<std::mutex>& lock);
    void run(Job& job);
    // Joins the threads that have ended; called without the lock.
    static void join(std::vector<std::thread>& threads);

    const size_t m_largest;
    const std::chrono::milliseconds m_overdueAfter;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_overdueWake;
    std::thread m_overdueThread;
    std::condition_variable m_ended;
    std::deque<Job> m_jobs;
    std::map<std::thread::id, std::thread> m_threads;
    std::vector<std::thread> m_finished;
    size_t m_idle = 0;
    // The system refused the last thread asked for.
    bool m_outOfThreads = false;
    bool m_shutdown = false;
    WaitingRoom m_waiting;
};

} // namespace NuvvTest

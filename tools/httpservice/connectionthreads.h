#pragma once

#include <httplib.h>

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
// as many slow clients as it had threads held every other request back.
class ConnectionThreads : public httplib::TaskQueue
{
public:
    explicit ConnectionThreads(size_t largest);
    ~ConnectionThreads() override;

    void enqueue(std::function<void()> job) override;
    // Runs the jobs still waiting, then ends every thread.
    void shutdown() override;

private:
    void work();
    // Joins the threads that have ended; called without the lock.
    static void join(std::vector<std::thread>& threads);

    const size_t m_largest;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_ended;
    std::deque<std::function<void()>> m_jobs;
    std::map<std::thread::id, std::thread> m_threads;
    std::vector<std::thread> m_finished;
    size_t m_idle = 0;
    bool m_shutdown = false;
};

} // namespace NuvvTest

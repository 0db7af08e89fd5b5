#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace NuvvTest {

// Connections whose request has not arrived yet, waiting without a thread of their own: one
// thread watches them all and hands each back once its request is there (as `arrived`
// judges from what it can peek at) or its deadline passed. With a thread for each, a
// crowd of clients that send a byte now and then took every thread the system would give.
class WaitingRoom
{
public:
    using Clock = std::chrono::steady_clock;
    using Arrived = std::function<bool(int sock)>;
    // Takes a connection's job back, with the time its connection was accepted.
    using HandBack = std::function<void(std::function<void()> job, Clock::time_point accepted)>;

    // At most `largest` connections wait; a new one past them ends the one that has waited
    // longest, unanswered: it has had more time for its request than any other.
    WaitingRoom(size_t largest, HandBack handBack);
    ~WaitingRoom();
    WaitingRoom(const WaitingRoom&) = delete;
    WaitingRoom& operator=(const WaitingRoom&) = delete;

    void add(int sock, Clock::time_point accepted, Clock::time_point due, Arrived arrived, std::function<void()> job);
    // Ends the connections still waiting and the watching thread.
    void shutdown();

private:
    struct Guest
    {
        Clock::time_point accepted;
        Clock::time_point due;
        Arrived arrived;
        std::function<void()> job;
    };

    void watch();
    // Takes the guest off the watch; called with the lock held.
    Guest leave(std::map<int, Guest>::iterator guest);
    int millisecondsToNextDue() const;

    const size_t m_largest;
    const HandBack m_handBack;
    const int m_poll;
    const int m_wake;
    std::mutex m_mutex;
    std::map<int, Guest> m_guests;
    bool m_shutdown = false;
    std::thread m_thread;
};

} // namespace NuvvTest

/*
 * Keeps connections waiting without a thread of their own until their request has arrived, their
 * time is up or the connection closes. One watching thread sleeps in epoll on all the sockets and
 * passes each leaving guest's job to a callback. The guests are shared with add() and shutdown()
 * under a mutex, and an eventfd wakes the watcher when either changes something. A socket belongs
 * to the room from add() until its job is handed back; guests that are evicted or present at
 * shutdown are closed and their jobs dropped.
 */
#include "waitingroom.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace NuvvTest {

namespace {

// The longest sleep between looks at the deadlines, should a wake-up be missed.
constexpr int longestSleepMs = 1000;

void endConnection(int sock)
{
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

} // namespace

// Room for at least one guest is kept, so the search for one to evict never meets an empty map.
// The thread starts last because it uses both descriptors.
WaitingRoom::WaitingRoom(size_t largest, HandBack handBack)
    : m_largest(std::max<size_t>(largest, 1))
    , m_handBack(std::move(handBack))
    , m_poll(::epoll_create1(EPOLL_CLOEXEC))
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    epoll_event wake = {};
    wake.events = EPOLLIN;
    wake.data.fd = m_wake;
    ::epoll_ctl(m_poll, EPOLL_CTL_ADD, m_wake, &wake);
    m_thread = std::thread([this] { watch(); });
}

WaitingRoom::~WaitingRoom()
{
    shutdown();
    ::close(m_wake);
    ::close(m_poll);
}

void WaitingRoom::add(int sock, Clock::time_point accepted, Clock::time_point due, Arrived arrived,
                      std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shutdown) {
            endConnection(sock);
            return;
        }
        // The earliest acceptance has waited longest. Its number is copied before leave() erases
        // the entry, and closed only afterwards, since the system may give a closed number to a
        // new connection.
        if (m_guests.size() >= m_largest) {
            const auto longest = std::min_element(m_guests.begin(), m_guests.end(), [](const auto& a, const auto& b) {
                return a.second.accepted < b.second.accepted;
            });
            const int evicted = longest->first;
            leave(longest);
            endConnection(evicted);
        }
        m_guests[sock] = {accepted, due, std::move(arrived), std::move(job)};
        // Edge-triggered: a guest is looked at again only when more of its request comes;
        // what is there already is reported once when it is added.
        epoll_event watched = {};
        watched.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        watched.data.fd = sock;
        ::epoll_ctl(m_poll, EPOLL_CTL_ADD, sock, &watched);
    }
    // Makes the watcher work out its sleep again: asleep for 1000 ms, it would otherwise notice a
    // guest due in 200 ms too late.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

// Only the first call does the work. Its join waits for a hand-back in progress, so the callback
// must stay usable until then, and must not call this itself.
void WaitingRoom::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shutdown)
            return;
        m_shutdown = true;
        while (!m_guests.empty()) {
            const int sock = m_guests.begin()->first;
            leave(m_guests.begin());
            endConnection(sock);
        }
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
}

// Needs the mutex held and makes the iterator invalid. The socket stays open: the caller either
// closes it or hands the job back.
WaitingRoom::Guest WaitingRoom::leave(std::map<int, Guest>::iterator guest)
{
    ::epoll_ctl(m_poll, EPOLL_CTL_DEL, guest->first, nullptr);
    Guest left = std::move(guest->second);
    m_guests.erase(guest);
    return left;
}

int WaitingRoom::millisecondsToNextDue() const
{
    const auto now = Clock::now();
    auto shortest = std::chrono::milliseconds(longestSleepMs);
    for (const auto& guest : m_guests) {
        // Rounded up, as 0.4 ms cut to 0 would make the watcher spin until the deadline. Guests
        // due in 1500, 300 and -20 ms bring the result to 1000, then 300, then 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(guest.second.due - now);
        shortest = std::clamp(left, std::chrono::milliseconds(0), shortest);
    }
    return int(shortest.count());
}

void WaitingRoom::watch()
{
    std::array<epoll_event, 256> events;
    std::vector<Guest> leaving;
    for (;;) {
        int timeoutMs = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_shutdown)
                return;
            timeoutMs = millisecondsToNextDue();
        }
        const int count = ::epoll_wait(m_poll, events.data(), int(events.size()), timeoutMs);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_shutdown)
                return;
            for (int i = 0; i < count; ++i) {
                const int sock = events[size_t(i)].data.fd;
                if (sock == m_wake) {
                    uint64_t added = 0;
                    // One read resets the counter however many wake-ups were added; unread, it
                    // would keep epoll_wait() from sleeping.
                    [[maybe_unused]] const ssize_t read = ::read(m_wake, &added, sizeof added);
                    continue;
                }
                // A guest may have been evicted between epoll_wait() and the lock, so an event
                // without an entry is passed over.
                const auto guest = m_guests.find(sock);
                // A closed or failed connection has nothing more to wait for: its thread finds out.
                if (guest != m_guests.end()
                    && ((events[size_t(i)].events & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) || guest->second.arrived(sock)))
                    leaving.push_back(leave(guest));
            }
            // An overdue guest is handed back, not closed here. Those that left for an event above
            // are already out of the map, so none is handed back twice.
            const auto now = Clock::now();
            for (auto guest = m_guests.begin(); guest != m_guests.end();) {
                const auto next = std::next(guest);
                if (guest->second.due <= now)
                    leaving.push_back(leave(guest));
                guest = next;
            }
        }
        // Done without the mutex, so the callback can take its time or call add() without blocking
        // the room.
        for (Guest& guest : leaving)
            m_handBack(std::move(guest.job), guest.accepted);
        leaving.clear();
    }
}

} // namespace NuvvTest

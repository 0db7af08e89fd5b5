#pragma once

#include <future>

// Connects to the session bus on a thread of its own while the program starts. Where the
// session names no bus, the bus library runs its launcher and waits for it (a fork and
// an exec, tens of milliseconds in a large process): on the main thread that would hold
// up the first window. The toolkit's own users of the bus (accessibility, the tray icon,
// the menu bar) and ours then find the connection made, or wait only for the rest of it.
class SessionBusConnection
{
public:
    SessionBusConnection();
    // Waits for an attempt still under way.
    ~SessionBusConnection();
    SessionBusConnection(const SessionBusConnection&) = delete;
    SessionBusConnection& operator=(const SessionBusConnection&) = delete;

    // Whether the attempt has ended (connected or not).
    bool isSettled() const;

private:
    std::future<void> m_attempt;
};

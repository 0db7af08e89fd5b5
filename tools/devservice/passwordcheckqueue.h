#pragma once

#include "credentials.h"

#include <condition_variable>
#include <mutex>

// The password checks of HTTP sign-ins, a few at a time. Each takes the hash rounds' time;
// a flood of sign-ins, each on its connection's thread, would otherwise take every core
// from the requests and sessions of everyone else.
class PasswordCheckQueue
{
public:
    static constexpr int running = 2;
    static constexpr int maxWaiting = 32;

    // Whether `password` opens `stored`, checked once a place is free. With maxWaiting
    // checks waiting already, refuses at once with a 503.
    bool check(const QString& password, const Credentials::PasswordHash& stored);

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_running = 0;
    int m_waiting = 0;
};

#pragma once

#include "credentials.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <mutex>

// The password checks of HTTP sign-ins, a few at a time. Each takes the hash rounds' time;
// a flood of sign-ins, each on its connection's thread, would otherwise take every core
// from the requests and sessions of everyone else. One account's sign-ins hold only a few
// of the places, so that guessing at one account keeps no one else out.
class PasswordCheckQueue
{
public:
    static constexpr int running = 2;
    static constexpr int maxWaiting = 32;
    static constexpr int perAccount = 4;

    // Whether `password` opens the account's `stored` hash, checked once a place is free.
    // With maxWaiting checks waiting already, or perAccount of the account's, refuses at
    // once with a 503.
    bool check(const QString& accountId, const QString& password, const Credentials::PasswordHash& stored);

private:
    void release(const QString& accountId);

    std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_running = 0;
    int m_waiting = 0;
    // Checks running or waiting, by account.
    QHash<QString, int> m_accounts;
};

#pragma once

#include "credentials.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <mutex>

// The password checks of HTTP sign-ins, within the bounds the engine's logins keep
// (nuvv/signinbounds.h): a few at a time, since each takes the hash rounds' time and a
// flood of sign-ins, each on its connection's thread, would otherwise take every core
// from the requests and sessions of everyone else. One account's sign-ins hold only a few
// of the places, so that guessing at one account keeps no one else out.
class PasswordCheckQueue
{
public:
    // Whether `password` opens the account's `stored` hash, checked once a thread is free.
    // With signin::maxChecks checks waiting or underway already, or
    // signin::maxChecksPerAccount of the account's, refuses at once with a 503.
    bool check(const QString& accountId, const QString& password, const Credentials::PasswordHash& stored);

private:
    void release(const QString& accountId);

    std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_running = 0;
    // Checks waiting or underway.
    int m_checks = 0;
    // Checks waiting or underway, by account.
    QHash<QString, int> m_accounts;
};

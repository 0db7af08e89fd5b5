#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

namespace nuvv::sim {

// What the service relays of one account to others as it happens (typing states,
// presences), in bytes times the people it reaches: each account's allowance refills at
// bytesPerSecond() up to four seconds' worth. Past it the account's notices are merged
// or dropped, so that a sender who floods is the one held back, never those it reaches.
class RelayBudget
{
public:
    static constexpr qint64 defaultBytesPerSecond = 64 * 1024;
    // defaultBytesPerSecond unless a test lowered it.
    static qint64 bytesPerSecond();
    // 0 or less puts the default back.
    static void setBytesPerSecond(qint64 bytes);

    RelayBudget();

    // Whether `bytes` more of the account may be relayed now; if so they are counted.
    bool take(const QString& account, qint64 bytes);
    // How long, in milliseconds from now, until `bytes` more of the account fit.
    qint64 msUntil(const QString& account, qint64 bytes);
    void clear() { m_left.clear(); }

private:
    struct Allowance
    {
        qint64 bytes = 0;
        qint64 at = 0;
    };
    // The account's allowance as it stands now.
    Allowance& refilled(const QString& account);

    QElapsedTimer m_clock;
    QHash<QString, Allowance> m_left;
};

} // namespace nuvv::sim

#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace nuvv::sim {

// The memory that the service's socket connections may hold, all together: what they
// buffer of their peers' frames and what waits to be written to their peers. Each
// connection takes its part before it buffers or writes and gives it back once the frame
// is handled or written, or the connection ends. The connections signed in to one account
// hold at most the account's share: past it the account's newest connections are cut.
// When the budget itself is full, the connection that leaves the most unread of an account
// past its even part of the budget is cut; those of accounts within it never are.
class ConnectionBudget : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 defaultBytes = 256 * 1024 * 1024;
    // The budget of every service in the process: defaultBytes unless a test lowered it.
    static qint64 bytes();
    // 0 or less puts the default back.
    static void setBytes(qint64 bytes);

    using QObject::QObject;

    // The most that the connections signed in to one account hold together: a quarter of
    // the budget, so that one account never keeps others from connecting, and at least one
    // longest frame.
    static qint64 accountShare();

    // False, taking nothing, when `bytes` more would go past the budget.
    bool take(qint64 bytes);
    // Whether `bytes` more would stay within the budget.
    bool hasRoom(qint64 bytes) const;
    void give(qint64 bytes);
    // `member` is the account's newest connection from now on, until it leaves; `cut`
    // ends it for the reason given, `unread` tells what it holds for its peer to read.
    void join(const QString& account, QObject* member, std::function<void(const QString& reason)> cut,
              std::function<qint64()> unread);
    void leave(const QString& account, QObject* member);
    // Counts bytes taken (or to be taken) from the budget to the account's share. Past the
    // share, the account's connections newer than `asker` are cut, newest first, until the
    // bytes fit; false, counting nothing, when they do not fit even so.
    bool takeForAccount(const QString& account, qint64 bytes, const QObject* asker);
    void giveForAccount(const QString& account, qint64 bytes);
    // Makes room for `bytes` more by cutting, one at a time, the connection with the most
    // unread answers among the accounts that hold more than an even part of the budget
    // (the budget over the accounts that hold any). False, cutting no more, when none is
    // left to cut or the next to cut would be `asker` itself.
    bool makeRoom(qint64 bytes, const QObject* asker);
    // Once some of the budget comes back, `retry` runs on a later turn for `waiter`, if it
    // is still there. Only those that wait hear of it, however many connections there are.
    void waitForRoom(QObject* waiter, std::function<void()> retry);

private:
    struct Waiter
    {
        QPointer<QObject> object;
        std::function<void()> retry;
    };

    struct Member
    {
        QPointer<QObject> object;
        std::function<void(const QString& reason)> cut;
        std::function<qint64()> unread;
    };

    qint64 m_held = 0;
    QHash<QString, qint64> m_heldByAccount;
    // The connections of each account, oldest first.
    QHash<QString, QList<Member>> m_members;
    QList<Waiter> m_waiters;
};

} // namespace nuvv::sim

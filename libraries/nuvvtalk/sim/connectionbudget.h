#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace nuvv::sim {

// The memory that the service's socket connections may hold of their peers' frames,
// all together: each connection takes its share before it buffers and gives it back
// once the frame is handled or the connection ends.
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

    // The most that the connections of one account hold together past their strangers'
    // rooms: a quarter of the budget, so that one account never keeps others from
    // connecting, and at least one longest frame.
    static qint64 accountShare();

    // False, taking nothing, when `bytes` more would go past the budget.
    bool take(qint64 bytes);
    void give(qint64 bytes);
    // Counts bytes taken (or to be taken) from the budget to the account's share; false,
    // counting nothing, when they would go past it.
    bool takeForAccount(const QString& account, qint64 bytes);
    void giveForAccount(const QString& account, qint64 bytes);
    // Once some of the budget comes back, `retry` runs on a later turn for `waiter`, if it
    // is still there. Only those that wait hear of it, however many connections there are.
    void waitForRoom(QObject* waiter, std::function<void()> retry);

private:
    struct Waiter
    {
        QPointer<QObject> object;
        std::function<void()> retry;
    };

    qint64 m_held = 0;
    QHash<QString, qint64> m_heldByAccount;
    QList<Waiter> m_waiters;
};

} // namespace nuvv::sim

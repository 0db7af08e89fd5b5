#include "sim/connectionbudget.h"

#include "sim/adjustablelimit.h"

#include <utility>

namespace nuvv::sim {

namespace {

AdjustableLimit budgetBytes(ConnectionBudget::defaultBytes);

} // namespace

qint64 ConnectionBudget::bytes()
{
    return budgetBytes.get();
}

void ConnectionBudget::setBytes(qint64 bytes)
{
    budgetBytes.set(bytes);
}

bool ConnectionBudget::take(qint64 bytes)
{
    if (m_held + bytes > ConnectionBudget::bytes())
        return false;
    m_held += bytes;
    return true;
}

void ConnectionBudget::give(qint64 bytes)
{
    if (bytes <= 0)
        return;
    m_held -= bytes;
    const QList<Waiter> waiters = std::exchange(m_waiters, {});
    // Queued: the budget is given back inside other connections' reading.
    for (const Waiter& waiter : waiters) {
        if (waiter.object)
            QMetaObject::invokeMethod(waiter.object, waiter.retry, Qt::QueuedConnection);
    }
}

void ConnectionBudget::waitForRoom(QObject* waiter, std::function<void()> retry)
{
    m_waiters.append({waiter, std::move(retry)});
}

} // namespace nuvv::sim

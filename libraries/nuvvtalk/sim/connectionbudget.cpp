/*
 * Keeps two separate counts of bytes, one for the whole budget and one for each account; take and
 * give touch only the first, takeForAccount and giveForAccount only the second, so a caller has to
 * keep both in step. When space runs short, takeForAccount and makeRoom call the cut callbacks
 * that connections handed over in join, and count on those to give bytes back. give wakes whoever
 * queued up through waitForRoom.
 */
#include "sim/connectionbudget.h"

#include "sim/adjustablelimit.h"
#include "sim/sockettransport.h"

#include <algorithm>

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

qint64 ConnectionBudget::accountShare()
{
    // The default budget makes this 64 MiB, unless a header and the longest payload together need
    // more.
    return std::max(bytes() / 4, SocketTransport::headerSize + SocketTransport::maxPayload());
}

bool ConnectionBudget::hasRoom(qint64 bytes) const
{
    return m_held + bytes <= ConnectionBudget::bytes();
}

bool ConnectionBudget::take(qint64 bytes)
{
    if (!hasRoom(bytes))
        return false;
    m_held += bytes;
    return true;
}

void ConnectionBudget::give(qint64 bytes)
{
    if (bytes <= 0)
        return;
    m_held -= bytes;
    // The list is emptied first, so each wait is answered once; a retry that still finds no room
    // has to call waitForRoom again.
    const QList<Waiter> waiters = std::exchange(m_waiters, {});
    // Queued: the budget is given back inside other connections' reading.
    for (const Waiter& waiter : waiters) {
        if (waiter.object)
            QMetaObject::invokeMethod(waiter.object, waiter.retry, Qt::QueuedConnection);
    }
}

void ConnectionBudget::join(const QString& account, QObject* member, std::function<void(const QString& reason)> cut,
                            std::function<qint64()> unread)
{
    m_members[account].append({member, std::move(cut), std::move(unread)});
}

void ConnectionBudget::leave(const QString& account, QObject* member)
{
    const auto it = m_members.find(account);
    if (it == m_members.end())
        return;
    // Members whose object is already gone are dropped along with the one that leaves.
    it->erase(std::remove_if(it->begin(), it->end(),
                             [member](const Member& each) { return !each.object || each.object == member; }),
              it->end());
    if (it->isEmpty())
        m_members.erase(it);
}

bool ConnectionBudget::takeForAccount(const QString& account, qint64 bytes, const QObject* asker)
{
    for (;;) {
        // Read afresh each round, since a cut lowers it through giveForAccount.
        const qint64 held = m_heldByAccount.value(account);
        if (held + bytes <= accountShare()) {
            m_heldByAccount.insert(account, held + bytes);
            return true;
        }
        QList<Member>& members = m_members[account];
        while (!members.isEmpty() && !members.constLast().object)
            members.removeLast();
        if (members.isEmpty()) {
            m_members.remove(account);
            return false;
        }
        // Older connections are not cut for a newer one: of A, B and C, joined in that order, a
        // request by B can cut C, then fails with B the newest.
        if (members.constLast().object == asker)
            return false;
        // Taken off first: the cut gives back what the connection held, and leaves.
        const Member newest = members.takeLast();
        newest.cut(QStringLiteral("the newest connection of %1, whose connections hold their share of memory").arg(account));
    }
}

void ConnectionBudget::giveForAccount(const QString& account, qint64 bytes)
{
    const auto it = m_heldByAccount.find(account);
    if (it == m_heldByAccount.end())
        return;
    *it -= bytes;
    // An account that holds nothing any more is dropped, so that makeRoom no longer counts it when
    // it divides the budget.
    if (*it <= 0)
        m_heldByAccount.erase(it);
}

bool ConnectionBudget::makeRoom(qint64 bytes, const QObject* asker)
{
    while (!hasRoom(bytes)) {
        // 256 MiB over four accounts gives 64 MiB each; the max avoids dividing by zero when no
        // account holds anything.
        const qint64 evenPart = ConnectionBudget::bytes() / std::max(1, int(m_heldByAccount.size()));
        const Member* most = nullptr;
        qint64 mostUnread = 0;
        for (auto account = m_members.cbegin(); account != m_members.cend(); ++account) {
            if (m_heldByAccount.value(account.key()) <= evenPart)
                continue;
            for (const Member& member : *account) {
                const qint64 unread = member.object ? member.unread() : 0;
                // Starting from 0, this passes over connections with nothing unread and those
                // already gone.
                if (unread > mostUnread) {
                    most = &member;
                    mostUnread = unread;
                }
            }
        }
        if (!most || most->object == asker)
            return false;
        // Copied first: the cut makes the connection leave, and gives back what it held.
        const std::function<void(const QString&)> cut = most->cut;
        // The cut can change m_members, which `most` points into, so the next round searches again
        // from the start. It must free bytes or leave, or the same connection would be chosen
        // again.
        cut(QStringLiteral("the connection that leaves the most unread, while all hold the memory they may"));
    }
    return true;
}

void ConnectionBudget::waitForRoom(QObject* waiter, std::function<void()> retry)
{
    // Waits are not merged: an object that waits twice is called back twice.
    m_waiters.append({waiter, std::move(retry)});
}

} // namespace nuvv::sim

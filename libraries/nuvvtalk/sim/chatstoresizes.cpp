/*
 * Keeps a byte total for each account and answers size questions from it. Changes are only queued
 * as they are noted; bytesOf measures every chat on first use, then settles the queue against what
 * the chats hold at that moment. setCopy and removeCopy keep the copies by history and the entries
 * by item in step, and both go through charge, which moves the account's total by the difference.
 */
#include "sim/chatstoresizes.h"

#include "sim/adjustablelimit.h"
#include "sim/chatprotocol.h"
#include "sim/framebudget.h"

#include <algorithm>

#include <utility>

namespace nuvv::sim {

namespace {

AdjustableLimit maxStoredBytes(ChatStoreSizes::defaultMaxBytes);

} // namespace

qint64 ChatStoreSizes::maxBytes()
{
    return maxStoredBytes.get();
}

void ChatStoreSizes::setMaxBytes(qint64 bytes)
{
    maxStoredBytes.set(bytes);
}

ChatStoreSizes::ChatStoreSizes(Chats chats)
    : m_chats(std::move(chats))
{
}

void ChatStoreSizes::clear()
{
    m_measured = false;
    m_charged.clear();
    m_entries.clear();
    m_copies.clear();
    m_changedChats.clear();
    m_changedItems.clear();
}

void ChatStoreSizes::noteItem(const QString& account, const QString& chat, const QJsonObject& item)
{
    // Before the first measure there is nothing to keep up to date.
    if (!m_measured)
        return;
    const QString id = item.value(chatprotocol::id).toString();
    const Charge charge = m_chats.chargeOf(account, chat, item);
    // Charge and size are worked out now, because settle has only the id to ask about. A later
    // note of the same id replaces this one.
    m_changedItems[{account, chat}].insert(id, {{charge.account, charge.place, id}, framebudget::jsonSize(item)});
}

void ChatStoreSizes::noteChat(const QString& account, const QString& chat)
{
    if (m_measured)
        m_changedChats.insert({account, chat});
}

qint64 ChatStoreSizes::bytesOf(const QString& account)
{
    if (!m_measured)
        measure();
    settle();
    return m_charged.value(account);
}

bool ChatStoreSizes::fits(const QString& account, qint64 adding, qint64 replacing)
{
    // With a limit of 1000 and 950 held, putting 150 bytes in place of 100 gives exactly 1000,
    // which still fits.
    return bytesOf(account) - replacing + adding <= maxBytes();
}

void ChatStoreSizes::measure()
{
    // clear() also resets m_measured, so the flag is set after it.
    clear();
    m_measured = true;
    m_chats.forEachItem([this](const QString& account, const QString& chat, const QJsonObject& item) {
        const QString id = item.value(chatprotocol::id).toString();
        const Charge charge = m_chats.chargeOf(account, chat, item);
        setCopy({account, chat}, id, {{charge.account, charge.place, id}, framebudget::jsonSize(item)});
    });
}

void ChatStoreSizes::settle()
{
    for (const Holder& holder : std::exchange(m_changedChats, {})) {
        if (m_chats.has(holder.first, holder.second))
            continue;
        // The ids are copied out first, since removeCopy erases from the hash they come from.
        const QStringList ids = m_copies.value(holder).keys();
        for (const QString& id : ids)
            removeCopy(holder, id);
        m_changedItems.remove(holder);
    }
    const QHash<Holder, QHash<QString, Copy>> changed = std::exchange(m_changedItems, {});
    for (auto chat = changed.cbegin(); chat != changed.cend(); ++chat) {
        for (auto item = chat->cbegin(); item != chat->cend(); ++item) {
            if (m_chats.holds(chat.key().first, chat.key().second, item.key()))
                setCopy(chat.key(), item.key(), item.value());
            else
                removeCopy(chat.key(), item.key());
        }
    }
}

void ChatStoreSizes::setCopy(const Holder& holder, const QString& id, const Copy& copy)
{
    QHash<QString, Copy>& copies = m_copies[holder];
    const auto held = copies.constFind(id);
    // A copy charged anew (a stored file that a post took the place of) leaves its old charge.
    if (held != copies.cend() && !(held->key == copy.key))
        removeCopy(holder, id);
    // Looked up again instead of through `copies`: removeCopy erases the holder's whole hash when
    // its last copy goes, which would leave that reference dangling.
    m_copies[holder].insert(id, copy);
    Entry& entry = m_entries[copy.key];
    entry.copies.insert(holder, copy.size);
    charge(copy.key, entry);
}

void ChatStoreSizes::removeCopy(const Holder& holder, const QString& id)
{
    const auto copies = m_copies.find(holder);
    if (copies == m_copies.end())
        return;
    const auto copy = copies->find(id);
    if (copy == copies->end())
        return;
    // Copied before the erase, which destroys the copy that holds it.
    const Key key = copy->key;
    copies->erase(copy);
    if (copies->isEmpty())
        m_copies.erase(copies);
    const auto entry = m_entries.find(key);
    if (entry == m_entries.end())
        return;
    entry->copies.remove(holder);
    // Charged before the entry is erased: with no copies left the charge is 0, so the total drops
    // by all the entry had added.
    charge(key, *entry);
    if (entry->copies.isEmpty())
        m_entries.erase(entry);
}

void ChatStoreSizes::charge(const Key& key, Entry& entry)
{
    const auto largest = std::max_element(entry.copies.cbegin(), entry.copies.cend());
    const qint64 charged = largest == entry.copies.cend() ? 0 : *largest;
    qint64& total = m_charged[key.account];
    // Copies of 120 and 150 bytes charge 150; once the larger is removed, the total moves by 120 -
    // 150 = -30.
    total += charged - entry.charged;
    entry.charged = charged;
    if (total <= 0)
        m_charged.remove(key.account);
}

} // namespace nuvv::sim

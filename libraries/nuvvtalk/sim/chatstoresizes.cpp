#include "sim/chatstoresizes.h"

#include "sim/adjustablelimit.h"
#include "sim/chatprotocol.h"
#include "sim/framebudget.h"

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

void ChatStoreSizes::noteItem(const QString& account, const QString& chat, const QJsonObject& item)
{
    // An account not measured yet is measured whole when asked.
    const auto it = m_accounts.find(account);
    if (it != m_accounts.end())
        it->changedItems[chat].insert(item.value(chatprotocol::id).toString(), framebudget::jsonSize(item));
}

void ChatStoreSizes::noteChat(const QString& account, const QString& chat)
{
    const auto it = m_accounts.find(account);
    if (it != m_accounts.end())
        it->changedChats.insert(chat);
}

qint64 ChatStoreSizes::bytesOf(const QString& account)
{
    auto it = m_accounts.find(account);
    if (it == m_accounts.end()) {
        Sizes sizes;
        m_chats.forEachItem(account, [&sizes](const QString& chat, const QJsonObject& item) {
            const qint64 size = framebudget::jsonSize(item);
            sizes.items[chat].insert(item.value(chatprotocol::id).toString(), size);
            sizes.total += size;
        });
        return m_accounts.insert(account, sizes)->total;
    }
    settle(account, *it);
    return it->total;
}

void ChatStoreSizes::settle(const QString& account, Sizes& sizes)
{
    // Notes come while a change is under way: whether an item stays is read once it is done.
    for (const QString& chat : qAsConst(sizes.changedChats)) {
        if (m_chats.has(account, chat))
            continue;
        for (const qint64 size : sizes.items.value(chat))
            sizes.total -= size;
        sizes.items.remove(chat);
        sizes.changedItems.remove(chat);
    }
    sizes.changedChats.clear();
    for (auto changed = sizes.changedItems.cbegin(); changed != sizes.changedItems.cend(); ++changed) {
        QHash<QString, qint64>& items = sizes.items[changed.key()];
        for (auto item = changed->cbegin(); item != changed->cend(); ++item) {
            const qint64 size = m_chats.holds(account, changed.key(), item.key()) ? item.value() : 0;
            sizes.total += size - items.value(item.key());
            if (size > 0)
                items.insert(item.key(), size);
            else
                items.remove(item.key());
        }
        if (items.isEmpty())
            sizes.items.remove(changed.key());
    }
    sizes.changedItems.clear();
}

} // namespace nuvv::sim

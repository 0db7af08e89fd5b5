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

ChatStoreSizes::ChatStoreSizes(ChatsOf chatsOf)
    : m_chatsOf(std::move(chatsOf))
{
}

void ChatStoreSizes::noteItem(const QString& account, const QString& chat, const QString& id)
{
    // An account not measured yet is measured whole when asked.
    const auto it = m_accounts.find(account);
    if (it != m_accounts.end())
        it->changedItems[chat].insert(id);
}

void ChatStoreSizes::noteChat(const QString& account, const QString& chat)
{
    const auto it = m_accounts.find(account);
    if (it != m_accounts.end())
        it->changedChats.insert(chat);
}

qint64 ChatStoreSizes::bytesOf(const QString& account)
{
    const QHash<QString, const Items*> chats = m_chatsOf(account);
    auto it = m_accounts.find(account);
    if (it == m_accounts.end()) {
        Sizes sizes;
        for (auto chat = chats.cbegin(); chat != chats.cend(); ++chat) {
            QHash<QString, qint64>& items = sizes.items[chat.key()];
            for (const QJsonObject& item : *chat.value()) {
                const qint64 size = framebudget::jsonSize(item);
                items.insert(item.value(chatprotocol::id).toString(), size);
                sizes.total += size;
            }
        }
        return m_accounts.insert(account, sizes)->total;
    }
    settle(*it, chats);
    return it->total;
}

void ChatStoreSizes::settle(Sizes& sizes, const QHash<QString, const Items*>& chats)
{
    // Notes come while a change is under way: they are read once it is done.
    for (const QString& chat : qAsConst(sizes.changedChats)) {
        if (chats.contains(chat))
            continue;
        for (const qint64 size : sizes.items.value(chat))
            sizes.total -= size;
        sizes.items.remove(chat);
        sizes.changedItems.remove(chat);
    }
    sizes.changedChats.clear();
    for (auto changed = sizes.changedItems.cbegin(); changed != sizes.changedItems.cend(); ++changed) {
        QHash<QString, qint64>& items = sizes.items[changed.key()];
        QSet<QString> gone = changed.value();
        if (const Items* held = chats.value(changed.key())) {
            for (const QJsonObject& item : *held) {
                const QString id = item.value(chatprotocol::id).toString();
                if (!gone.remove(id))
                    continue;
                const qint64 size = framebudget::jsonSize(item);
                sizes.total += size - items.value(id);
                items.insert(id, size);
            }
        }
        for (const QString& id : qAsConst(gone))
            sizes.total -= items.take(id);
        if (items.isEmpty())
            sizes.items.remove(changed.key());
    }
    sizes.changedItems.clear();
}

} // namespace nuvv::sim

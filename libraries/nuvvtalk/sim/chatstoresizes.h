#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>

namespace nuvv::sim {

// What each account's chats hold, as compact JSON of their items, kept up to date from
// the changes of items and chats the service notes: a change costs the items it names,
// and an account's first question after a restore one pass over its chats.
class ChatStoreSizes
{
public:
    // What the service holds now.
    struct Chats
    {
        std::function<bool(const QString& account, const QString& chat)> has;
        std::function<bool(const QString& account, const QString& chat, const QString& id)> holds;
        std::function<void(const QString& account, const std::function<void(const QString& chat, const QJsonObject& item)>&)>
            forEachItem;
    };

    static constexpr qint64 defaultMaxBytes = 256 * 1024 * 1024;
    // The most one account's chats hold: defaultMaxBytes unless a test lowered it.
    static qint64 maxBytes();
    // 0 or less puts the default back.
    static void setMaxBytes(qint64 bytes);

    explicit ChatStoreSizes(Chats chats);

    // The item was added or changed, or is about to be removed, in the chat.
    void noteItem(const QString& account, const QString& chat, const QJsonObject& item);
    // The chat was made or removed.
    void noteChat(const QString& account, const QString& chat);
    // Everything may have changed: each account is measured again when asked.
    void clear() { m_accounts.clear(); }

    qint64 bytesOf(const QString& account);

private:
    struct Sizes
    {
        qint64 total = 0;
        // By chat, by item id.
        QHash<QString, QHash<QString, qint64>> items;
        QSet<QString> changedChats;
        // The sizes items had when noted, by chat and id.
        QHash<QString, QHash<QString, qint64>> changedItems;
    };

    void settle(const QString& account, Sizes& sizes);

    Chats m_chats;
    QHash<QString, Sizes> m_accounts;
};

} // namespace nuvv::sim

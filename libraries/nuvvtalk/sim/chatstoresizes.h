#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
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
    using Items = QList<QJsonObject>;
    // The account's chats as they are now, by JID.
    using ChatsOf = std::function<QHash<QString, const Items*>(const QString& account)>;

    static constexpr qint64 defaultMaxBytes = 256 * 1024 * 1024;
    // The most one account's chats hold: defaultMaxBytes unless a test lowered it.
    static qint64 maxBytes();
    // 0 or less puts the default back.
    static void setMaxBytes(qint64 bytes);

    explicit ChatStoreSizes(ChatsOf chatsOf);

    // The item of that id in the chat was added, changed or removed.
    void noteItem(const QString& account, const QString& chat, const QString& id);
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
        QHash<QString, QSet<QString>> changedItems;
    };

    void settle(Sizes& sizes, const QHash<QString, const Items*>& chats);

    ChatsOf m_chatsOf;
    QHash<QString, Sizes> m_accounts;
};

} // namespace nuvv::sim

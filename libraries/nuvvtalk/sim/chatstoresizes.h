#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>

namespace nuvv::sim {

// What each account's actions made the service's chats hold, as compact JSON of their
// items, kept up to date from the changes of items and chats the service notes. An item
// counts to the account it is charged to, once however many histories hold a copy of it
// (the largest copy counts): a post to a group of twenty costs its author one item, and
// nothing to the members who keep it. A change costs the items it names, and the first
// question after a restore one pass over all chats.
class ChatStoreSizes
{
public:
    // Who an item is charged to, and where its copies belong together: the copies of one
    // item in every party's history share the account, the place and the id.
    struct Charge
    {
        QString account;
        QString place;
    };

    // What the service holds now.
    struct Chats
    {
        std::function<bool(const QString& account, const QString& chat)> has;
        std::function<bool(const QString& account, const QString& chat, const QString& id)> holds;
        // Every item of every account's chats.
        std::function<void(const std::function<void(const QString& account, const QString& chat, const QJsonObject& item)>&)>
            forEachItem;
        std::function<Charge(const QString& account, const QString& chat, const QJsonObject& item)> chargeOf;
    };

    static constexpr qint64 defaultMaxBytes = 256 * 1024 * 1024;
    // The most the items charged to one account hold: defaultMaxBytes unless a test lowered it.
    static qint64 maxBytes();
    // 0 or less puts the default back.
    static void setMaxBytes(qint64 bytes);

    explicit ChatStoreSizes(Chats chats);

    // The item was added or changed, or is about to be removed, in the account's chat.
    void noteItem(const QString& account, const QString& chat, const QJsonObject& item);
    // The chat was made or removed.
    void noteChat(const QString& account, const QString& chat);
    // Everything may have changed: all is measured again when asked.
    void clear();

    // The bytes charged to the account.
    qint64 bytesOf(const QString& account);
    // Whether `adding` bytes more, in place of `replacing` bytes of the account's, stay within maxBytes.
    bool fits(const QString& account, qint64 adding, qint64 replacing = 0);

private:
    struct Key
    {
        QString account;
        QString place;
        QString id;
        bool operator==(const Key& other) const
        {
            return id == other.id && place == other.place && account == other.account;
        }
    };
    friend uint qHash(const Key& key, uint seed)
    {
        return (qHash(key.account, seed) * 31 + qHash(key.place, seed)) * 31 + qHash(key.id, seed);
    }
    // A history's chat: the account that holds it, and the conversation.
    using Holder = QPair<QString, QString>;
    struct Copy
    {
        Key key;
        qint64 size = 0;
    };
    struct Entry
    {
        QHash<Holder, qint64> copies;
        qint64 charged = 0;
    };

    void measure();
    void settle();
    void setCopy(const Holder& holder, const QString& id, const Copy& copy);
    void removeCopy(const Holder& holder, const QString& id);
    void charge(const Key& key, Entry& entry);

    Chats m_chats;
    bool m_measured = false;
    QHash<QString, qint64> m_charged;
    QHash<Key, Entry> m_entries;
    // By history, by item id.
    QHash<Holder, QHash<QString, Copy>> m_copies;
    // Noted while a change is under way: whether an item stays is read once it is done.
    QSet<Holder> m_changedChats;
    QHash<Holder, QHash<QString, Copy>> m_changedItems;
};

} // namespace nuvv::sim

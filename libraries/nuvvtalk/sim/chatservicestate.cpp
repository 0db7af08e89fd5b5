// The chats in the service's saved state: every account's conversations with their
// items, unread counts and version, the groups, the items that wait for an account to
// sign in, the scripted peers and the number the next item id takes.
#include "sim/chatservice.h"

#include "sim/chatprotocol.h"

#include <algorithm>
#include <utility>

namespace nuvv::sim {

namespace {

// The writers below and readState share these names. Where readState checks an entry with
// onlyKeys, an entry saved under an older spelling is refused as having an unknown key, so a
// renamed key needs its old name accepted too.
const QString chatsAccountKey = QStringLiteral("account");
const QString chatsItemsKey = QStringLiteral("items");
const QString chatsTimeKey = QStringLiteral("time");
const QString unreadKey = QStringLiteral("unread");
const QString createdKey = QStringLiteral("created");
const QString conversationsKey = QStringLiteral("conversations");
const QString groupsKey = QStringLiteral("groups");
const QString waitingKey = QStringLiteral("waiting");
const QString creatorKey = QStringLiteral("creator");
const QString scriptedPeersKey = QStringLiteral("scriptedPeers");
const QString nextItemKey = QStringLiteral("nextItem");

// A QHash gives its keys in no fixed order. Sorting them makes equal states come out as equal
// JSON.
template<class Container>
QStringList sortedKeys(const Container& container)
{
    QStringList keys = container.keys();
    keys.sort();
    return keys;
}

QJsonArray itemArray(const QList<QJsonObject>& items)
{
    QJsonArray array;
    for (const QJsonObject& item : items)
        array.append(item);
    return array;
}

// Items in time order, as the service keeps a timeline.
QList<QJsonObject> readTimeline(const QJsonObject& entry)
{
    QList<QJsonObject> items;
    double last = 0;
    statejson::forEachObject(entry, chatsItemsKey, [&](const QJsonObject& item) {
        const double time = double(statejson::whole(item, chatsTimeKey, 0));
        // Equal times pass, so items of the same moment keep the order they were listed in: 5, 5,
        // 7 is accepted, while 5, 7, 6 is refused at the third item.
        if (time < last)
            statejson::at(chatsTimeKey, [] { statejson::fail(QStringLiteral("lies before the item above")); });
        last = time;
        items.append(item);
    });
    return items;
}

} // namespace

// With withItems false the items key is still there but holds an empty array: takeChanges reports
// items one by one, apart from their chat. A beginning of 0 counts as not known and is left out,
// and readState then leaves the field at its default.
QJsonObject ChatService::chatEntry(const QString& jid, const Chat& chat, bool withItems)
{
    QJsonObject entry{{chatprotocol::jid, jid},
                      {unreadKey, double(chat.unread)},
                      {chatsItemsKey, withItems ? itemArray(chat.items) : QJsonArray()}};
    if (chat.created != 0)
        entry.insert(createdKey, double(chat.created));
    return entry;
}

// Gives an empty object for an account that has neither chats nor a version. Without withChats the
// "chats" key is missing altogether, which is the form takeChanges hands on, as it lists changed
// chats separately.
QJsonObject ChatService::conversationEntry(const QString& account, bool withChats) const
{
    if (!m_chats.contains(account) && !m_versions.contains(account))
        return {};
    QJsonObject entry{{chatsAccountKey, account}};
    if (withChats) {
        const QHash<QString, Chat> chats = m_chats.value(account);
        QJsonArray list;
        for (const QString& jid : sortedKeys(chats))
            list.append(chatEntry(jid, chats[jid], true));
        entry.insert(QStringLiteral("chats"), list);
    }
    if (m_versions.contains(account))
        entry.insert(chatprotocol::version, double(m_versions.value(account)));
    return entry;
}

// An unknown JID would give an entry with the fields of a default Group, so callers check m_groups
// or take the JID from its keys.
QJsonObject ChatService::groupEntry(const QString& jid) const
{
    const Group group = m_groups.value(jid);
    return {{chatprotocol::jid, jid},
            {chatprotocol::name, group.name},
            {chatprotocol::participants, group.participants},
            {creatorKey, group.creator}};
}

// Moves what changed since the last call into changes and forgets the marks, so each change is
// handed over once. With whole set, groups, scripted peers and waiting items are listed in full
// instead of by their marks; accounts, chats and items go by their marks in either case.
void ChatService::takeChanges(ServiceStateChanges& changes, bool whole)
{
    // The marks are emptied even when whole is set, as the full list covers them. A marked group
    // that is no longer in m_groups gets a null value, which tells the receiver that it is gone.
    const QSet<QString> groups = std::exchange(m_changedGroups, {});
    QHash<QString, QJsonValue>& groupEntries = changes.entries[groupsKey];
    for (const QString& jid : whole ? QSet<QString>(m_groups.keyBegin(), m_groups.keyEnd()) : groups)
        groupEntries.insert(jid, m_groups.contains(jid) ? QJsonValue(groupEntry(jid)) : QJsonValue());
    // Scripted peers come, and go only with everything.
    const QSet<QString> peers = std::exchange(m_changedPeers, {});
    QHash<QString, QJsonValue>& peerEntries = changes.entries[scriptedPeersKey];
    for (const QString& jid : whole ? m_scriptedPeers : peers)
        peerEntries.insert(jid, jid);

    changes.waitingTaken = std::exchange(m_waitingTaken, {});
    QHash<QString, QSet<int>> waiting = std::exchange(m_changedWaiting, {});
    // The full list replaces the marks by every place in every queue: an account with three
    // waiting items gets the places 0, 1 and 2.
    if (whole) {
        waiting.clear();
        for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
            for (int place = 0; place < it->size(); ++place)
                waiting[it.key()].insert(place);
        }
    }
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        // Each marked place is used as an index with at(), which needs it to lie inside the list.
        // Code that removes waiting items must therefore keep m_changedWaiting in step with
        // m_waiting.
        const QList<QJsonObject> items = m_waiting.value(it.key());
        // In their order, so that a store numbering rows as they come keeps it.
        QList<int> places = it->values();
        std::sort(places.begin(), places.end());
        for (int place : qAsConst(places))
            changes.waiting.append({it.key(), place, items.at(place)});
    }

    for (const QString& account : qAsConst(m_changedAccounts))
        changes.conversations.insert(account, conversationEntry(account, false));
    for (auto it = m_changedChats.cbegin(); it != m_changedChats.cend(); ++it) {
        // A chat that was marked and has since been removed is reported as an empty object.
        const QHash<QString, Chat> chats = m_chats.value(it.key());
        for (const QString& jid : it.value()) {
            const auto chat = chats.constFind(jid);
            changes.chats.append({it.key(), jid, chat == chats.cend() ? QJsonObject() : chatEntry(jid, *chat, false)});
        }
    }
    m_changedChats.clear();
    // The key is the pair of account and conversation JID, the value the ids of the items that
    // changed there.
    for (auto it = m_changedItems.cbegin(); it != m_changedItems.cend(); ++it) {
        const QList<QJsonObject> items = m_chats.value(it.key().first).value(it.key().second).items;
        for (const QString& id : it.value()) {
            ServiceStateChanges::Item change{it.key().first, it.key().second, id, {}};
            // New items are the newest as a rule: look from the end.
            const auto found = std::find_if(items.crbegin(), items.crend(), [&id](const QJsonObject& item) {
                return item.value(chatprotocol::id).toString() == id;
            });
            // An id no longer found in the timeline leaves change.item empty, so the receiver sees
            // that the item is gone.
            if (found != items.crend())
                change.item = *found;
            changes.items.append(change);
        }
    }
    // Cleared only here because the loops above read both.
    m_changedAccounts.clear();
    m_changedItems.clear();
}

// Kept apart from exportState, which calls it as well, so the number can be written without the
// chats and still under the same key.
void ChatService::exportCounters(QJsonObject& state) const
{
    state.insert(nextItemKey, double(m_nextAnswer));
}

// Writes the complete state in the form readState takes, with accounts, chats, groups, waiting
// queues and peers sorted so that the output does not depend on hash order.
void ChatService::exportState(QJsonObject& state) const
{
    QStringList accounts = sortedKeys(m_chats);
    // An account may have a version and no chats; without this its version would be lost. The
    // check keeps an account with both from being listed twice, which readState refuses. With
    // chats for b and versions for a and b, the list is b, then b, a, and after the sort a, b.
    for (const QString& account : m_versions.keys()) {
        if (!m_chats.contains(account))
            accounts.append(account);
    }
    accounts.sort();
    QJsonArray conversations;
    for (const QString& account : qAsConst(accounts))
        conversations.append(conversationEntry(account, true));
    state.insert(conversationsKey, conversations);

    QJsonArray groups;
    for (const QString& jid : sortedKeys(m_groups))
        groups.append(groupEntry(jid));
    state.insert(groupsKey, groups);

    QJsonArray waiting;
    for (const QString& account : sortedKeys(m_waiting)) {
        // Emptied queues may remain in m_waiting as keys without items; they are not saved.
        if (!m_waiting.value(account).isEmpty())
            waiting.append(
                QJsonObject{{chatsAccountKey, account}, {chatsItemsKey, itemArray(m_waiting.value(account))}});
    }
    state.insert(waitingKey, waiting);

    QStringList peers = m_scriptedPeers.values();
    peers.sort();
    state.insert(scriptedPeersKey, QJsonArray::fromStringList(peers));
    exportCounters(state);
}

// Reads and checks everything into local variables and changes the service only in the function it
// returns. A state refused halfway thus leaves the running service as it was.
statejson::Restore ChatService::readState(const QJsonObject& state)
{
    using namespace statejson;
    QHash<QString, QHash<QString, Chat>> chats;
    QHash<QString, quint64> versions;
    forEachObject(state, conversationsKey, [&](const QJsonObject& entry) {
        onlyKeys(entry, {chatsAccountKey, chatprotocol::version, QStringLiteral("chats")},
                 QStringLiteral("unknown key"));
        const QString account = bareJid(entry, chatsAccountKey);
        if (chats.contains(account))
            fail(QStringLiteral("%1 is listed twice").arg(account));
        if (entry.contains(chatprotocol::version))
            versions.insert(account, version(entry, chatprotocol::version));
        // Creates the account's entry even if it lists no chats, which is what lets the check
        // above notice a second entry for it. The reference stays valid because nothing else is
        // inserted into chats while the inner loop runs.
        QHash<QString, Chat>& own = chats[account];
        forEachObject(entry, QStringLiteral("chats"), [&](const QJsonObject& chatEntry) {
            onlyKeys(chatEntry, {chatprotocol::jid, unreadKey, chatsItemsKey, createdKey}, QStringLiteral("unknown key"));
            const QString jid = bareJid(chatEntry, chatprotocol::jid);
            if (own.contains(jid))
                fail(QStringLiteral("%1 is listed twice").arg(jid));
            Chat chat;
            chat.unread = quint64(whole(chatEntry, unreadKey, 0));
            // States saved before chats kept their beginning list them in JID order.
            if (chatEntry.contains(createdKey))
                chat.created = whole(chatEntry, createdKey, 0);
            chat.items = readTimeline(chatEntry);
            // The id sets are not saved, so they are rebuilt from the items: ids holds all of
            // them, storedIds those of items with customData.
            for (const QJsonObject& item : qAsConst(chat.items)) {
                chat.ids.insert(item.value(chatprotocol::id).toString());
                if (item.contains(QLatin1String("customData")))
                    chat.storedIds.insert(item.value(chatprotocol::id).toString());
            }
            own.insert(jid, chat);
        });
    });

    QHash<QString, Group> groups;
    forEachObject(state, groupsKey, [&](const QJsonObject& entry) {
        onlyKeys(entry, {chatprotocol::jid, chatprotocol::name, chatprotocol::participants, creatorKey},
                 QStringLiteral("unknown key"));
        const QString jid = bareJid(entry, chatprotocol::jid);
        if (groups.contains(jid))
            fail(QStringLiteral("%1 is listed twice").arg(jid));
        Group group;
        group.name = text(entry, chatprotocol::name);
        group.participants = array(entry, chatprotocol::participants);
        for (int i = 0; i < group.participants.size(); ++i) {
            at(place(chatprotocol::participants, i), [&] {
                const QJsonArray member = group.participants.at(i).toArray();
                if (!group.participants.at(i).isArray() || member.size() != 2)
                    fail(QStringLiteral("must be [JID, affiliation]"));
                at(QStringLiteral("[0]"), [&] { bareJid(member.at(0)); });
                at(QStringLiteral("[1]"), [&] { whole(member.at(1), 0); });
            });
        }
        // Saved before groups kept who made them: the owner then stands for it.
        group.creator = entry.contains(creatorKey) ? bareJid(entry, creatorKey) : ownerOf(group.participants);
        groups.insert(jid, group);
    });

    QHash<QString, QList<QJsonObject>> waiting;
    forEachObject(state, waitingKey, [&](const QJsonObject& entry) {
        onlyKeys(entry, {chatsAccountKey, chatsItemsKey}, QStringLiteral("unknown key"));
        const QString account = bareJid(entry, chatsAccountKey);
        if (waiting.contains(account))
            fail(QStringLiteral("%1 is listed twice").arg(account));
        QList<QJsonObject>& items = waiting[account];
        // Within the bounds the service keeps them in, also from a state saved without them.
        QHash<QString, int> fromSender;
        forEachObject(entry, chatsItemsKey,
                      [&items, &fromSender](const QJsonObject& item) { addWaitingItem(items, fromSender, item); });
    });

    // A peer listed twice is simply merged by the set, unlike accounts and groups, where a repeat
    // is refused.
    QSet<QString> peers;
    const QJsonArray peerArray = array(state, scriptedPeersKey);
    for (int i = 0; i < peerArray.size(); ++i)
        at(place(scriptedPeersKey, i), [&] { peers.insert(bareJid(peerArray.at(i))); });

    const int nextItem = counter(state, nextItemKey);
    // The order matters: dropOutsidersChats walks the new m_chats and runs with the new groups in
    // place, and countWaiting comes after the new queues are set.
    return [this, chats, versions, groups, waiting, peers, nextItem] {
        m_chats = chats;
        m_storeSizes.clear();
        m_versions = versions;
        m_groups = groups;
        dropOutsidersChats();
        m_waiting = waiting;
        countWaiting();
        m_scriptedPeers = peers;
        m_nextAnswer = nextItem;
        // The marks describe the state just replaced. A waiting place left over from it could lie
        // past the end of a new, shorter queue when takeChanges looks it up.
        m_changedAccounts.clear();
        m_changedChats.clear();
        m_changedItems.clear();
        m_changedGroups.clear();
        m_changedPeers.clear();
        m_changedWaiting.clear();
        m_waitingTaken.clear();
        m_callItems.clear();
        endOpenCallItems();
    };
}

// A state saved while the service let outsiders store into a group may list the group
// for them: such chats are none of theirs.
void ChatService::dropOutsidersChats()
{
    for (auto account = m_chats.begin(); account != m_chats.end(); ++account) {
        // erase returns the chat after the erased one, so the iterator moves on by itself only
        // when the chat is kept.
        for (auto chat = account->begin(); chat != account->end();) {
            if (isOutsider(account.key(), chat.key()))
                chat = account->erase(chat);
            else
                ++chat;
        }
    }
}

} // namespace nuvv::sim

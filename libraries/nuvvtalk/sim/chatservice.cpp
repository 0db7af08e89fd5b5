#include "sim/chatservice.h"

#include "nuvv/types.h"
#include "nuvv/versionrule.h"
#include "sim/adjustablelimit.h"
#include "sim/chatitem.h"
#include "sim/chatprotocol.h"
#include "sim/contactlists.h"
#include "sim/framebudget.h"
#include "sim/itemshape.h"
#include "sim/jid.h"
#include "sim/protocol.h"
#include "sim/service.h"
#include "sim/serviceconnection.h"
#include "util/boundedinflater.h"

#include <QJsonDocument>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace nuvv::sim {

namespace cp = chatprotocol;

namespace {

const QLatin1String itemTypeKey("type");
const QLatin1String itemTimeKey("time");
const QLatin1String bodyKey("body");
const QLatin1String customDataKey("customData");
// The service's mark of the time a stored record shows its item at.
const QLatin1String shownAtKey("shownAt");
constexpr int ownerAffiliation = 1;
constexpr int memberAffiliation = 2;

const QLatin1String addressTakenReason("not an address for a new group");
const QLatin1String serviceKindReason("an item of a kind only the service writes");
const QLatin1String ownerRemovesReason("only the group's owner removes others");
const QLatin1String idTakenReason("an id another item of the chat has");
const QLatin1String storeFullReason("more than the service keeps of one account's chats");

bool isConferenceAddress(const QString& group)
{
    return group.contains(QLatin1String("@conference."));
}

QString bare(const QJsonValue& jid)
{
    const Jid parsed(jid.toString().toUtf8().constData());
    return parsed.isValid() ? parsed.bareText() : QString();
}

qint64 itemTime(const QJsonObject& item)
{
    return qint64(item.value(itemTimeKey).toDouble());
}

// An open bound is null.
bool inRange(qint64 time, const QJsonValue& from, const QJsonValue& to)
{
    return (!from.isDouble() || time > qint64(from.toDouble())) && (!to.isDouble() || time < qint64(to.toDouble()));
}

// The time a stored record shows its item at, 0 when it names none.
qint64 recordTime(const QJsonObject& record)
{
    const QJsonValue stamp = record.value(QLatin1String("timestamp"));
    return stamp.isDouble() && stamp.toDouble() > 0 ? qint64(stamp.toDouble()) : 0;
}

// The time a client shows the item at: a stored event keeps the time it had, which may lie
// well before the time the service stored it under (a transfer that ended late). Taken
// from the record once, when it is stored: the conversation list asks it of many items.
qint64 shownTime(const QJsonObject& item)
{
    if (item.contains(shownAtKey))
        return qint64(item.value(shownAtKey).toDouble());
    if (item.contains(customDataKey)) {
        if (const qint64 time = recordTime(ChatService::storedRecord(item.value(customDataKey))))
            return time;
    }
    return itemTime(item);
}

// What a hide item tells of an item it hides: which one, not what it held.
QJsonObject hiddenEntry(const QJsonObject& item)
{
    QJsonObject entry;
    for (const QLatin1String key : {itemTypeKey, cp::id, cp::conversation, cp::author, itemTimeKey})
        entry.insert(key, item.value(key));
    return entry;
}

// The named items the chat no longer holds: a deletion whose answer was lost on the way,
// sent again. Its sender waits for an answer that names each.
QJsonArray goneEntries(const QString& conversation, const QJsonArray& ids, const QSet<QString>& found)
{
    QJsonArray gone;
    QSet<QString> named;
    for (const QJsonValue& id : ids) {
        const QString text = id.toString();
        if (!found.contains(text) && !named.contains(text)) {
            named.insert(text);
            gone.append(QJsonObject{{cp::id, text}, {cp::conversation, conversation}});
        }
    }
    return gone;
}

} // namespace

ChatService::ChatService(Service* service)
    : QObject(service)
    , m_service(service)
    , m_storeSizes({[this](const QString& account, const QString& chat) { return m_chats.value(account).contains(chat); },
                    [this](const QString& account, const QString& chat, const QString& id) {
                        return m_chats.value(account).value(chat).ids.contains(id);
                    },
                    [this](const std::function<void(const QString&, const QString&, const QJsonObject&)>& each) {
                        for (auto account = m_chats.cbegin(); account != m_chats.cend(); ++account) {
                            for (auto chat = account->cbegin(); chat != account->cend(); ++chat) {
                                for (const QJsonObject& item : chat->items)
                                    each(account.key(), chat.key(), item);
                            }
                        }
                    },
                    [this](const QString& account, const QString& chat, const QJsonObject& item) {
                        return chargeOf(account, chat, item);
                    }})
{
}

QList<QJsonObject> ChatService::history(const QString& account, const QString& conversation) const
{
    return m_chats.value(account).value(conversation).items;
}

void ChatService::reset()
{
    m_chats.clear();
    m_storeSizes.clear();
    m_groups.clear();
    m_versions.clear();
    m_scriptedPeers.clear();
    m_waiting.clear();
    m_waitingFrom.clear();
    m_callItems.clear();
    m_clock.reset();
    m_changedAccounts.clear();
    m_changedChats.clear();
    m_changedItems.clear();
    m_changedGroups.clear();
    m_changedPeers.clear();
    m_changedWaiting.clear();
    m_waitingTaken.clear();
}

void ChatService::addScriptedPeer(const QString& jid)
{
    m_scriptedPeers.insert(jid);
    m_changedPeers.insert(jid);
}

ChatService::Group& ChatService::changedGroup(const QString& jid)
{
    m_changedGroups.insert(jid);
    m_service->noteChange();
    return m_groups[jid];
}

bool ChatService::addGroup(const QString& group, const QString& name, const QStringList& members)
{
    if (!isConferenceAddress(group) || m_groups.contains(group) || members.isEmpty() ||
        QSet<QString>(members.cbegin(), members.cend()).size() != members.size())
        return false;
    Group added;
    added.creator = members.first();
    added.name = name;
    for (const QString& member : members)
        added.participants.append(QJsonArray{member, member == members.first() ? ownerAffiliation : memberAffiliation});
    changedGroup(group) = added;
    for (const QString& member : members)
        beginChat(member, group);
    return true;
}

void ChatService::addHistoryMessage(const QString& author, const QString& recipient, const QString& body,
                                    qint64 time, bool unread)
{
    const QJsonObject item{{itemTypeKey, ITEM_MESSAGE},
                           {cp::id, QStringLiteral("world-%1").arg(m_nextAnswer++)},
                           {cp::author, author},
                           {itemTimeKey, double(time)},
                           {bodyKey, body}};
    QJsonObject own = item;
    own.insert(cp::conversation, recipient);
    addItem(author, recipient, own, false);
    QJsonObject theirs = item;
    theirs.insert(cp::conversation, author);
    addItem(recipient, author, theirs, unread);
}

void ChatService::handle(const QString& account, const QString& fullJid, const QJsonObject& message,
                         ServiceConnection* origin)
{
    const QString op = message.value(protocol::op).toString();
    if (op == cp::post)
        post(account, fullJid, message.value(cp::item).toObject());
    else if (op == cp::chatState)
        sendChatState(account, fullJid, message.value(cp::item).toObject());
    else if (op == cp::store)
        store(account, message);
    else if (op == cp::fetchHistory)
        fetchHistory(account, message.value(cp::request).toObject(), origin);
    else if (op == cp::deleteItems)
        deleteItems(account, message);
    else if (op == cp::markRead)
        markRead(account, message, origin);
    else if (op == cp::fetchConversations)
        fetchConversations(account, message.value(cp::request).toObject(), origin);
    else if (op == cp::createGroup || op == cp::changeGroup || op == cp::renameGroup)
        applyGroupChange(account, message);
    else if (op == cp::requestInfo)
        sendConversationInfo(account, message, origin);
    else if (op == cp::callStart)
        postCallStart(account, fullJid, message, origin ? origin->id() : 0);
}

QJsonObject ChatService::storedRecord(const QJsonValue& customData, bool* tooLong)
{
    // Qt's compressed form: the length it claims is passed over, the stream alone decides, so
    // that data that is no stream (which the service keeps as it came) is not taken for one
    // too long.
    const QByteArray data = QByteArray::fromBase64(customData.toString().toLatin1());
    constexpr int claimedLength = 4;
    BoundedInflater::Status status = BoundedInflater::Damaged;
    const QByteArray record = data.size() > claimedLength
                                  ? BoundedInflater::inflate(data.constData() + claimedLength, data.size() - claimedLength,
                                                             int(framebudget::maxItemBytes), &status)
                                  : QByteArray();
    if (tooLong)
        *tooLong = status == BoundedInflater::TooLarge;
    return QJsonDocument::fromJson(record).object();
}

const QString ChatService::tooManyDeletedReason = QStringLiteral("more items than one deletion names");

void ChatService::refuse(const QString& account, const QString& conversation, const QString& id,
                         const QString& reason)
{
    // What refuses a group change names the change.
    const bool namesChange = id.isEmpty() && !m_groupChangeId.isEmpty();
    m_groupChangeRefused = m_groupChangeRefused || namesChange;
    QJsonObject message{{protocol::op, cp::refused},
                        {cp::conversation, conversation},
                        {cp::id, namesChange ? m_groupChangeId : id}};
    if (!reason.isEmpty())
        message.insert(cp::reason, reason);
    deliver(account, message);
}

// A session posts what a person writes: notices of group changes and calls, read
// receipts and deletions are the service's own, whatever a session claims.
void ChatService::post(const QString& author, const QString& authorFullJid, QJsonObject item)
{
    const QString conversation = bare(item.value(cp::conversation));
    if (conversation.isEmpty())
        return;
    const QString id = item.value(cp::id).toString();
    item = chat::personItem(item);
    if (item.isEmpty()) {
        refuse(author, conversation, id, serviceKindReason);
        return;
    }
    // What the service took before is answered as taken, whatever changed since it was sent
    // (the author left the group, the contact was removed): a change applies once.
    const QList<QPair<QString, QString>> accounts = audience(author, conversation);
    if (answerRepeatedPost(author, conversation, item, accounts))
        return;
    if (isOutsider(author, conversation)) {
        refuse(author, conversation, id, cp::notMemberReason);
        return;
    }
    if (isUnknownAccount(author, conversation) || isFromStranger(author, conversation)) {
        refuse(author, conversation, id);
        return;
    }
    if (framebudget::jsonSize(item) > framebudget::maxItemBytes) {
        refuse(author, conversation, item.value(cp::id).toString(), framebudget::tooLongReason);
        return;
    }
    // What the recipients read as texts is kept only as texts.
    if (!itemshape::textsOnly(item)) {
        refuse(author, conversation, item.value(cp::id).toString(), framebudget::notTextReason);
        return;
    }
    if (!itemshape::hasItsShape(item)) {
        refuse(author, conversation, item.value(cp::id).toString(), cp::shapeReason);
        return;
    }
    item.insert(cp::author, authorFullJid);
    if (item.contains(cp::modifiedTime)) {
        postVersion(author, item, accounts);
        return;
    }
    // An id is its item's: a new item under an id the chat holds would stand beside it, or
    // change it unmarked; a change is an edit.
    if (holdsItem(author, accounts, item.value(cp::id).toString())) {
        refuse(author, conversation, item.value(cp::id).toString(), idTakenReason);
        return;
    }
    item.insert(itemTimeKey, double(nextTime()));
    if (relayPrivately(author, authorFullJid, conversation, item))
        return;
    // A private session's items are kept nowhere; the others count once, to their author.
    if (!roomInChats(author, framebudget::jsonSize(item))) {
        refuse(author, conversation, item.value(cp::id).toString(), storeFullReason);
        return;
    }
    // Every copy is in place before the first leaves: whoever hears of the item finds it
    // kept, also in the other parties' histories.
    QList<QJsonObject> copies;
    for (const auto& [account, seenAs] : accounts) {
        QJsonObject copy = item;
        copy.insert(cp::conversation, seenAs);
        const bool incoming = account != author;
        if (!incoming)
            takeStoredCopy(account, seenAs, &copy);
        // A member someone blocked still reaches the group, yet never counts unread to her.
        addItem(account, seenAs, copy, incoming && !m_service->contactLists().blocks(account, author));
        copies.append(copy);
    }
    QStringList parties;
    for (const auto& party : accounts)
        parties.append(party.first);
    for (int i : deliveryOrder(parties)) {
        const auto& [account, seenAs] = accounts.at(i);
        const bool incoming = account != author;
        deliverItem(account, copies.at(i));
        announceConversation(account, seenAs);
        if (incoming)
            sendUnreadCount(account);
    }
    const int type = item.value(itemTypeKey).toInt();
    if ((type != ITEM_MESSAGE && type != ITEM_CLOUD_FILE) || !m_scriptedPeers.contains(conversation)
        || m_scriptedPeers.contains(author))
        return;
    // The peer answers on a later turn, like a person would: a message with its text, a
    // cloud file with the same file.
    QJsonObject answer = type == ITEM_MESSAGE ? QJsonObject{{itemTypeKey, ITEM_MESSAGE}, {bodyKey, item.value(bodyKey)}}
                                              : item;
    answer.remove(cp::author);
    answer.remove(itemTimeKey);
    answer.insert(cp::id, QStringLiteral("answer-%1").arg(m_nextAnswer++));
    answer.insert(cp::conversation, author);
    QTimer::singleShot(0, this, [this, conversation, answer] {
        post(conversation, conversation + QStringLiteral("/script"), answer);
    });
}

// An edit or a deletion for all replaces the item of its id where it stands, in every
// history that still holds it, and keeps its time: one item per id, the newest content,
// no trace of the text it replaced. Only the item's author changes it, and it adds
// nothing unread. Versions stand in the order the author made them, whatever order they
// arrive in: one made before the version held (another device's later edit), or any
// after a deletion for all, changes nothing, and the author hears of the item as it is.
// An author whose own history no longer holds the item hears that it is hidden there.
void ChatService::postVersion(const QString& author, QJsonObject item, const QList<QPair<QString, QString>>& accounts)
{
    struct Held
    {
        QString account;
        QString seenAs;
        int place;
    };
    const QString id = item.value(cp::id).toString();
    const QString conversation = bare(item.value(cp::conversation));
    QList<Held> held;
    int authorsCopy = -1;
    for (const auto& [account, seenAs] : accounts) {
        const int place = indexOfItem(account, seenAs, id);
        if (place < 0)
            continue;
        // Only the author changes an item, and a version keeps the kind of what it replaces.
        const QJsonObject& kept = m_chats[account][seenAs].items.at(place);
        if (!isOwnItem(kept, author, item)) {
            held.clear();
            break;
        }
        if (account == author)
            authorsCopy = held.size();
        held.append({account, seenAs, place});
    }
    if (held.isEmpty()) {
        refuse(author, conversation, id);
        return;
    }
    const Held& first = held.constFirst();
    const QJsonObject current = m_chats[first.account][first.seenAs].items.at(first.place);
    const auto hidden = [&] { return hideItem(author, conversation, goneEntries(conversation, QJsonArray{id}, {})); };
    if (outdates(current, item)) {
        const Held* own = authorsCopy >= 0 ? &held.at(authorsCopy) : nullptr;
        deliverItem(author, own ? m_chats[own->account][own->seenAs].items.at(own->place) : hidden());
        return;
    }
    item.insert(itemTimeKey, current.value(itemTimeKey));
    // An edit costs what it holds more than the version it replaces, as a new item would.
    if (!roomInChats(author, framebudget::jsonSize(item), framebudget::jsonSize(current))) {
        refuse(author, conversation, id, storeFullReason);
        return;
    }
    // As for a new item, every copy is replaced before the first session hears of it.
    QList<QJsonObject> copies;
    QStringList parties;
    for (const Held& copyOf : qAsConst(held)) {
        QJsonObject copy = item;
        copy.insert(cp::conversation, copyOf.seenAs);
        m_chats[copyOf.account][copyOf.seenAs].items[copyOf.place] = copy;
        noteItem(copyOf.account, copyOf.seenAs, copy);
        advanceVersion(copyOf.account);
        copies.append(copy);
        parties.append(copyOf.account);
    }
    for (int i : deliveryOrder(parties)) {
        deliverItem(held.at(i).account, copies.at(i));
        announceConversation(held.at(i).account, held.at(i).seenAs);
    }
    if (authorsCopy < 0)
        deliverItem(author, hidden());
}

bool ChatService::outdates(const QJsonObject& held, const QJsonObject& version)
{
    const auto weighed = [](const QJsonObject& item) {
        const bool removed = item.contains(cp::modifiedTime) && item.value(itemTypeKey).toInt() == ITEM_MESSAGE
            && item.value(bodyKey).toString().isEmpty() && item.value(itemshape::htmlBody).toString().isEmpty();
        return ItemVersion{removed, int64_t(item.value(cp::modifiedTime).toDouble())};
    };
    return !standsOver(weighed(version), weighed(held));
}

// The places of `accounts` in the order their copies of an item go out: those signed out
// first, whose copies wait, so that whatever is stored when the first session hears of
// the item holds it for every party.
QList<int> ChatService::deliveryOrder(const QStringList& accounts) const
{
    QList<int> order;
    for (int i = 0; i < accounts.size(); ++i)
        order.append(i);
    std::stable_partition(order.begin(), order.end(), [&](int i) { return !m_service->hasSession(accounts.at(i)); });
    return order;
}

bool ChatService::holdsItem(const QString& author, const QList<QPair<QString, QString>>& accounts,
                            const QString& id) const
{
    for (const auto& [account, seenAs] : accounts) {
        const Chat chat = m_chats.value(account).value(seenAs);
        if (!chat.ids.contains(id) || (account == author && chat.storedIds.contains(id)))
            continue;
        if (indexOfItem(account, seenAs, id) >= 0)
            return true;
    }
    return false;
}

// A session sends again what the service had not confirmed when the connection went, also
// after another device of the account changed or hid the item since: the item of that id
// and kind that the author wrote, unchanged or changed by a version since (whose first
// text the service no longer holds to compare), is the one sent. It is not posted again:
// the author's sessions are told of it as it is now, or, where the author's own history no
// longer holds it, that it is hidden there. A first version that differs is no repeat, and
// a version that differs from the item is postVersion's.
bool ChatService::answerRepeatedPost(const QString& author, const QString& conversation, const QJsonObject& item,
                                     const QList<QPair<QString, QString>>& accounts)
{
    const QString id = item.value(cp::id).toString();
    const auto sameItem = [&](const QString& account, const QString& seenAs, QJsonObject* held) {
        const auto chats = m_chats.constFind(account);
        if (chats == m_chats.cend())
            return false;
        const auto chat = chats->constFind(seenAs);
        if (chat == chats->cend() || !chat->ids.contains(id) || (account == author && chat->storedIds.contains(id)))
            return false;
        const auto found = std::find_if(chat->items.cbegin(), chat->items.cend(),
                                        [&id](const QJsonObject& kept) { return kept.value(cp::id).toString() == id; });
        if (found == chat->items.cend())
            return false;
        *held = *found;
        return true;
    };
    const auto repeats = [&](const QJsonObject& held) {
        return isOwnItem(held, author, item)
            && (holdsAllOf(held, item) || (!item.contains(cp::modifiedTime) && held.contains(cp::modifiedTime)));
    };
    QJsonObject held;
    if (sameItem(author, conversation, &held)) {
        if (!repeats(held))
            return false;
        deliverItem(author, held);
        return true;
    }
    if (item.contains(cp::modifiedTime))
        return false;
    // An author who left the group since finds the item in its members' chats.
    QList<QPair<QString, QString>> holders = accounts;
    if (holders.isEmpty() && m_groups.contains(conversation)) {
        for (const QString& member : members(conversation))
            holders.append({member, conversation});
    }
    for (const auto& [account, seenAs] : qAsConst(holders)) {
        if (account == author || !sameItem(account, seenAs, &held))
            continue;
        // Compared as the author's own copy would be.
        held.insert(cp::conversation, item.value(cp::conversation));
        if (!repeats(held))
            return false;
        deliverItem(author, hideItem(author, conversation, goneEntries(conversation, QJsonArray{id}, {})));
        return true;
    }
    return false;
}

bool ChatService::isOwnItem(const QJsonObject& held, const QString& author, const QJsonObject& item)
{
    return bare(held.value(cp::author)) == author && held.value(itemTypeKey) == item.value(itemTypeKey);
}

bool ChatService::holdsAllOf(const QJsonObject& held, const QJsonObject& item)
{
    for (auto it = item.begin(); it != item.end(); ++it) {
        if (it.key() != cp::author && it.key() != itemTimeKey && held.value(it.key()) != it.value())
            return false;
    }
    return true;
}

void ChatService::sendChatState(const QString& author, const QString& authorFullJid, const QJsonObject& state)
{
    const QString conversation = bare(state.value(cp::conversation));
    const QString id = state.value(cp::id).toString();
    if (conversation.isEmpty() || isUnknownAccount(author, conversation) || isFromStranger(author, conversation)
        || isOutsider(author, conversation) || framebudget::textSize(id) > framebudget::maxNameBytes)
        return;
    // Only the state travels, whatever else the sender put in.
    const QJsonObject item{{itemTypeKey, ITEM_CHAT_STATE},
                           {cp::id, id},
                           {QLatin1String("state"), state.value(QLatin1String("state")).toInt()},
                           {cp::author, authorFullJid},
                           {itemTimeKey, double(m_clock.now())}};
    const QList<QPair<QString, QString>> accounts = audience(author, conversation);
    // Only the latest state counts: past the sender's allowance, its states are dropped.
    if (!m_service->relayBudget().take(author, framebudget::jsonSize(item) * (accounts.size() - 1)))
        return;
    for (const auto& [account, seenAs] : accounts) {
        if (account == author)
            continue;
        QJsonObject copy = item;
        copy.insert(cp::conversation, seenAs);
        deliver(account, {{protocol::op, cp::online}, {cp::item, copy}});
    }
}

// Finished calls and transfers: kept in the storing account's history only, with the
// client's data as the item's custom data and the type the data names.
void ChatService::store(const QString& account, const QJsonObject& message)
{
    const QString conversation = bare(message.value(cp::conversation));
    // A private session's calls and transfers leave nothing behind either.
    if (conversation.isEmpty() || isUnknownAccount(account, conversation)
        || !m_service->privateSessions().devices(account, conversation).isEmpty())
        return;
    if (!framebudget::textsOnly(message, {cp::id, cp::author, cp::data})) {
        refuse(account, conversation, QString(), framebudget::notTextReason);
        return;
    }
    // A group's chat is for its members: an outsider's store would list it with its name.
    if (isOutsider(account, conversation)) {
        refuse(account, conversation, message.value(cp::id).toString(), cp::notMemberReason);
        return;
    }
    const QByteArray data = message.value(cp::data).toString().toLatin1();
    if (data.size() > framebudget::maxItemBytes)
        return;
    bool tooLong = false;
    const QJsonObject stored = storedRecord(message.value(cp::data), &tooLong);
    if (tooLong) {
        refuse(account, conversation, message.value(cp::id).toString(), framebudget::tooLongReason);
        return;
    }
    // A finished call completes the item written when it started, which keeps its place.
    const int live = indexOfItem(account, conversation, message.value(cp::id).toString());
    // Every session of the account lists the chat with what it now shows last; an end that
    // says another device answered is the storing device's own, the others say what they did.
    const bool tellsOthers = !stored.value(QLatin1String("wasCallRemotelyAnswered")).toBool();
    // What the account stores is charged to it, also where it completes an item another wrote.
    const qint64 held = live >= 0 ? framebudget::jsonSize(m_chats[account][conversation].items.at(live)) : 0;
    if (!roomInChats(account, held + data.size() + framebudget::textSize(conversation), held)) {
        refuse(account, conversation, message.value(cp::id).toString(), storeFullReason);
        return;
    }
    if (live >= 0) {
        Chat& chat = m_chats[account][conversation];
        QJsonObject& item = chat.items[live];
        const bool endsCall = item.value(itemTypeKey).toInt() == ITEM_CALL;
        if (endsCall && !takesCallEnd(item, stored))
            return;
        item.insert(itemTypeKey, stored.value(itemTypeKey).toInt(item.value(itemTypeKey).toInt()));
        item.insert(customDataKey, QString::fromLatin1(data));
        item.insert(shownAtKey, double(recordTime(stored) ? recordTime(stored) : itemTime(item)));
        chat.storedIds.insert(item.value(cp::id).toString());
        if (endsCall)
            countCallTime(conversation, item);
        noteItem(account, conversation, item);
        advanceVersion(account);
        if (endsCall && tellsOthers)
            deliverCallEnd(account, item);
    } else {
        const qint64 time = nextTime();
        const QJsonObject item{{itemTypeKey, stored.value(itemTypeKey).toInt()},
                               {cp::id, message.value(cp::id)},
                               {cp::conversation, conversation},
                               {cp::author, message.value(cp::author)},
                               {itemTimeKey, double(time)},
                               {customDataKey, QString::fromLatin1(data)},
                               {shownAtKey, double(recordTime(stored) ? recordTime(stored) : time)}};
        // Known as stored before it is noted: it is charged to the account.
        m_chats[account][conversation].storedIds.insert(item.value(cp::id).toString());
        addItem(account, conversation, item, false);
    }
    if (tellsOthers)
        announceConversation(account, conversation);
}

void ChatService::fetchHistory(const QString& account, const QJsonObject& request, ServiceConnection* origin)
{
    const QString conversation = bare(request.value(cp::conversation));
    const QJsonValue from = request.value(cp::from);
    const QJsonValue to = request.value(cp::to);
    const int limit = request.value(cp::limit).toInt();
    const QList<QJsonObject> items = history(account, conversation);
    // The newest items before `to`, newest first, and whether any older one is left.
    QList<QJsonObject> newest;
    bool older = false;
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (!inRange(itemTime(*it), from, to))
            continue;
        if (limit > 0 && newest.size() >= limit) {
            older = true;
            break;
        }
        newest.append(*it);
    }
    // Long items make a shorter page: the older ones come with the next.
    const int fits = framebudget::batchLength(newest);
    older = older || fits < newest.size();
    newest = newest.mid(0, fits);
    QJsonArray page;
    for (auto it = newest.crbegin(); it != newest.crend(); ++it)
        page.append(*it);
    // Several lists when long items would not fit one frame; the end follows the last.
    if (!page.isEmpty()) {
        for (const QJsonObject& part : framebudget::framedMessages(
                 {{protocol::op, cp::history}, {cp::request, request}}, cp::items, page))
            origin->send(part);
    }
    // Only the end says whether the history goes on: a short or empty page does not.
    origin->send({{protocol::op, cp::historyFinished}, {cp::request, request}, {cp::start, !older}});
}

// The items go from the account's history only; the other parties keep theirs. Asked
// for all of them (up to a time, when given), the account's one-to-one chat goes from
// its list as well once it is empty, while a group it still belongs to stays there.
// Such a deletion is always answered with a hide item, also when nothing was left to
// delete: a session that sends it again until told knows that it arrived. It may name
// items besides, later than its time: those its sender sent before choosing it.
void ChatService::deleteItems(const QString& account, const QJsonObject& message)
{
    const QString conversation = bare(message.value(cp::conversation));
    const bool all = message.value(cp::all).toBool();
    // A deletion of the whole chat may name items besides: those its sender sent before it.
    if ((!all || message.contains(cp::ids)) && !acceptsDeletion(account, conversation, message.value(cp::ids)))
        return;
    const QJsonArray ids = message.value(cp::ids).toArray();
    if (!m_chats.value(account).contains(conversation)) {
        if (!conversation.isEmpty() && (all || !ids.isEmpty()))
            deliverItem(account, hideItem(account, conversation, goneEntries(conversation, ids, {})));
        return;
    }
    const QJsonValue upTo = message.value(cp::to);
    Chat& chat = m_chats[account][conversation];
    QJsonArray hidden;
    QSet<QString> found;
    for (auto it = chat.items.begin(); it != chat.items.end();) {
        // A stored event the chat showed before the time goes too, however late it was stored.
        const bool inWholeChat =
            all && (!upTo.isDouble() || std::min(itemTime(*it), shownTime(*it)) <= qint64(upTo.toDouble()));
        if (inWholeChat || ids.contains(it->value(cp::id))) {
            noteItem(account, conversation, *it);
            found.insert(it->value(cp::id).toString());
            hidden.append(hiddenEntry(*it));
            chat.ids.remove(it->value(cp::id).toString());
            chat.storedIds.remove(it->value(cp::id).toString());
            it = chat.items.erase(it);
        } else {
            ++it;
        }
    }
    const bool wasUnread = all && chat.unread > 0;
    if (all)
        chat.unread = 0;
    const bool leavesList = all && !m_groups.contains(conversation) && chat.items.isEmpty();
    if (leavesList)
        m_chats[account].remove(conversation);
    const QJsonArray gone = goneEntries(conversation, ids, found);
    if (hidden.isEmpty() && !all) {
        if (!gone.isEmpty())
            deliverItem(account, hideItem(account, conversation, gone));
        return;
    }
    noteChat(account, conversation);
    const quint64 version = advanceVersion(account);
    for (const QJsonValue& entry : gone)
        hidden.append(entry);
    deliverItem(account, hideItem(account, conversation, hidden));
    if (leavesList) {
        deliver(account, {{protocol::op, cp::createdOrRemoved},
                          {cp::conversation, conversationJson(account, conversation)},
                          {cp::created, false},
                          {cp::jid, QJsonValue()},
                          {cp::version, double(version)}});
    } else {
        // The chat's last line may have been among them.
        announceConversation(account, conversation);
    }
    if (wasUnread)
        sendUnreadCount(account);
}

// A deletion of named items names them by text ids, at most maxDeletedItems. One that does
// not is refused whole, with the text ids it named, so that its sender shows them again: no
// more than the request, which fit its frame, carried.
bool ChatService::acceptsDeletion(const QString& account, const QString& conversation, const QJsonValue& ids)
{
    const QJsonArray named = ids.toArray();
    QString reason = ids.isArray() ? QString() : QString(framebudget::notTextReason);
    if (named.size() > maxDeletedItems)
        reason = tooManyDeletedReason;
    QJsonArray echoed;
    for (const QJsonValue& id : named) {
        const QLatin1String refusal = framebudget::textRefusal(id, framebudget::maxNameBytes);
        if (!refusal.isEmpty())
            reason = refusal;
        else
            echoed.append(id);
    }
    if (reason.isEmpty())
        return true;
    deliver(account,
            {{protocol::op, cp::refused},
             {cp::conversation, conversation},
             {cp::id, QString()},
             {cp::ids, echoed},
             {cp::reason, reason}});
    return false;
}

QJsonObject ChatService::hideItem(const QString& account, const QString& conversation, const QJsonArray& hidden)
{
    return {{itemTypeKey, ITEM_HIDE_MESSAGE},
            {cp::id, QStringLiteral("hide-%1").arg(nextTime())},
            {cp::conversation, conversation},
            {cp::author, account},
            {itemTimeKey, double(nextTime())},
            {QLatin1String("hidden"), hidden}};
}

// The account's other sessions learn that everything up to the newest item read is
// read, then the new unread count.
void ChatService::markRead(const QString& account, const QJsonObject& message, const ServiceConnection* origin)
{
    const QString conversation = bare(message.value(cp::conversation));
    auto& chats = m_chats[account];
    QStringList read;
    // Only a chat the account holds is read: a made-up one would be noted to be stored.
    if (chats.contains(conversation))
        read.append(conversation);
    qint64 readUpTo = 0;
    for (auto it = chats.begin(); it != chats.end(); ++it) {
        if (conversation.isEmpty() && it->unread > 0)
            read.append(it.key());
        if (conversation.isEmpty() || it.key() == conversation) {
            it->unread = 0;
            if (!it->items.isEmpty())
                readUpTo = std::max(readUpTo, itemTime(it->items.constLast()));
        }
    }
    for (const QString& chat : qAsConst(read))
        noteChat(account, chat);
    const quint64 version = advanceVersion(account);
    if (readUpTo > 0) {
        m_service->deliver(account,
                           {{protocol::op, cp::readUpTo}, {cp::upTo, double(readUpTo)}, {cp::version, double(version)}},
                           origin);
    }
    sendUnreadCount(account);
    for (const QString& jid : qAsConst(read))
        sendSeen(account, jid);
}

void ChatService::fetchConversations(const QString& account, const QJsonObject& request, ServiceConnection* origin)
{
    struct Entry
    {
        qint64 time;
        qint64 created;
        QString jid;
    };
    QList<Entry> entries;
    const auto& chats = m_chats.value(account);
    for (auto it = chats.cbegin(); it != chats.cend(); ++it) {
        const QJsonObject* last = lastShownItem(account, it.key(), *it);
        const qint64 time = last ? shownTime(*last) : 0;
        if (inRange(time, request.value(cp::from), request.value(cp::to)))
            entries.append({time, it->created, it.key()});
    }
    // Latest activity first; equal times (empty groups) in the order the chats began, as a
    // client adds them, then in JID order, so that pages do not shift.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.time != b.time)
            return a.time > b.time;
        return a.created != b.created ? a.created < b.created : a.jid < b.jid;
    });
    const int limit = request.value(cp::limit).toInt();
    QJsonArray page;
    for (const Entry& entry : qAsConst(entries)) {
        if (limit > 0 && page.size() >= limit)
            break;
        page.append(conversationJson(account, entry.jid));
    }
    // One page, in parts when long last items would not fit one frame.
    // Every part names the request it answers.
    QList<QJsonObject> parts = framebudget::framedMessages({{protocol::op, cp::conversations},
                                                            {cp::request, request},
                                                            {cp::version, double(m_versions.value(account, 1))},
                                                            {cp::more, true}},
                                                           cp::items, page);
    parts.last().remove(cp::more);
    for (const QJsonObject& part : qAsConst(parts))
        origin->send(part);
}

namespace {

AdjustableLimit maxOwnedGroups(ChatService::defaultMaxOwnedGroups);

} // namespace

const QString ChatService::tooManyGroupsReason = QStringLiteral("more groups than one account makes");

void ChatService::setMaxOwnedGroups(qint64 count)
{
    maxOwnedGroups.set(count);
}

int ChatService::madeGroups(const QString& account) const
{
    return int(std::count_if(m_groups.cbegin(), m_groups.cend(),
                             [&account](const Group& group) { return group.creator == account; }));
}

QString ChatService::ownerOf(const QJsonArray& participants)
{
    for (const QJsonValue& entry : participants) {
        if (entry.toArray().at(1).toInt() == ownerAffiliation)
            return entry.toArray().at(0).toString();
    }
    return participants.isEmpty() ? QString() : participants.at(0).toArray().at(0).toString();
}

void ChatService::applyGroupChange(const QString& account, const QJsonObject& message)
{
    const QJsonValue idValue = message.value(protocol::changeId);
    // An id is remembered with the account's changes: one of any length would grow them past
    // the service's memory.
    const QLatin1String idRefusal = framebudget::textRefusal(idValue, framebudget::maxNameBytes);
    if (!idValue.isUndefined() && !idRefusal.isEmpty()) {
        refuse(account, bare(message.value(cp::conversation)), QString(), idRefusal);
        return;
    }
    const QString changeId = idValue.toString();
    ContactLists& lists = m_service->contactLists();
    if (lists.answerAgain(account, changeId))
        return;
    m_groupChangeId = changeId;
    m_groupChangeRefused = false;
    const QString op = message.value(protocol::op).toString();
    if (op == cp::createGroup)
        createGroup(account, message);
    else if (op == cp::changeGroup)
        changeGroup(account, message);
    else
        renameGroup(account, message);
    m_groupChangeId.clear();
    if (!changeId.isEmpty() && !m_groupChangeRefused)
        lists.answer(account, changeId);
}

void ChatService::createGroup(const QString& account, const QJsonObject& message)
{
    const QString group = bare(message.value(cp::conversation));
    if (group.isEmpty())
        return;
    // Made from an existing group: those not in it join it, nobody leaves. Only a member
    // makes it so; an outsider learns nothing of the group.
    if (m_groups.contains(group) && isOutsider(account, group)) {
        refuse(account, group, QString(), cp::notMemberReason);
        return;
    }
    if (m_groups.contains(group)) {
        QStringList joined = members(group);
        QJsonArray joining;
        for (const QJsonValue& entry : message.value(cp::participants).toArray()) {
            const QString member = bare(entry.toArray().at(0));
            if (member.isEmpty() || joined.contains(member))
                continue;
            joined.append(member);
            joining.append(entry);
        }
        if (!joining.isEmpty())
            changeGroup(account, {{cp::conversation, group}, {cp::participants, joining}});
        return;
    }
    // A group's address is its own: never an account's or a peer's, and only on the conference domain.
    if (!isConferenceAddress(group) || m_service->accounts().contains(group) || m_scriptedPeers.contains(group)) {
        refuse(account, group, QString(), addressTakenReason);
        return;
    }
    if (!acceptsName(account, group, message))
        return;
    if (madeGroups(account) >= maxOwnedGroups.get()) {
        refuse(account, group, QString(), tooManyGroupsReason);
        return;
    }
    Group created;
    created.creator = account;
    created.name = message.value(cp::name).toString();
    created.participants.append(QJsonArray{account, ownerAffiliation});
    QStringList joined{account};
    for (const QJsonValue& entry : message.value(cp::participants).toArray()) {
        const QString member = bare(entry.toArray().at(0));
        if (member.isEmpty() || joined.contains(member) || !m_service->contactLists().canAdd(account, member))
            continue;
        joined.append(member);
        created.participants.append(QJsonArray{member, memberAffiliation});
    }
    changedGroup(group) = created;
    for (const QString& member : members(group)) {
        beginChat(member, group);
        deliver(member, {{protocol::op, cp::createdOrRemoved},
                         {cp::conversation, conversationJson(member, group)},
                         {cp::created, true},
                         {cp::jid, member == account ? QJsonValue(group) : QJsonValue()},
                         {cp::version, double(advanceVersion(member))}});
    }
}

// A listed member leaves the group; a listed outsider joins it when the member who adds
// it may (ContactLists::canAdd). A member leaves by himself; only the owner removes
// others, and a request that would have anyone else do so changes nothing.
void ChatService::changeGroup(const QString& account, const QJsonObject& message)
{
    const QString group = bare(message.value(cp::conversation));
    if (group.isEmpty())
        return;
    // Leaving a group one is out of (left on another device, removed) is done already.
    const QJsonArray named = message.value(cp::participants).toArray();
    if (named.size() == 1 && bare(named.at(0).toArray().at(0)) == account && !members(group).contains(account))
        return;
    if (isOutsider(account, group)) {
        refuse(account, group, QString(), cp::notMemberReason);
        return;
    }
    if (!members(group).contains(account)) {
        refuse(account, group, QString(), cp::notMemberReason);
        return;
    }
    if (!isOwner(account, group)) {
        for (const QJsonValue& entry : message.value(cp::participants).toArray()) {
            const QString jid = bare(entry.toArray().at(0));
            if (jid != account && members(group).contains(jid)) {
                refuse(account, group, QString(), ownerRemovesReason);
                return;
            }
        }
    }
    // Leaving, or removing others, is never refused: only what adds to the group is charged.
    const QJsonArray listed = message.value(cp::participants).toArray();
    const bool adds = std::any_of(listed.cbegin(), listed.cend(), [&](const QJsonValue& entry) {
        const QString jid = bare(entry.toArray().at(0));
        return !jid.isEmpty() && !members(group).contains(jid);
    });
    if (adds && !roomForNotice(account, group, {{itemTypeKey, ITEM_CONVERSATION_CHANGE}, {cp::participants, listed}}))
        return;
    QStringList removed;
    QJsonArray changed;
    QJsonArray& participants = changedGroup(group).participants;
    for (const QJsonValue& entry : message.value(cp::participants).toArray()) {
        const QString jid = bare(entry.toArray().at(0));
        if (jid.isEmpty())
            continue;
        const int index = members(group).indexOf(jid);
        if (index >= 0) {
            participants.removeAt(index);
            removed.append(jid);
            changed.append(QJsonArray{jid, 0});
        } else if (m_service->contactLists().canAdd(account, jid)) {
            participants.append(QJsonArray{jid, memberAffiliation});
            changed.append(QJsonArray{jid, memberAffiliation});
        }
    }
    if (changed.isEmpty())
        return;
    keepAnOwner(participants);
    // The notice is in the timelines before the change goes out: the members list the
    // group with it as the newest item.
    for (const QString& member : members(group))
        beginChat(member, group);
    postNotice(account, group, {{itemTypeKey, ITEM_CONVERSATION_CHANGE}, {cp::participants, changed}},
               members(group) + removed);
    for (const QString& member : members(group)) {
        deliver(member, {{protocol::op, cp::participantsChanged},
                         {cp::conversation, conversationJson(member, group)},
                         {cp::version, double(advanceVersion(member))}});
    }
    for (const QString& gone : qAsConst(removed)) {
        deliver(gone, {{protocol::op, cp::createdOrRemoved},
                       {cp::conversation, conversationJson(gone, group)},
                       {cp::created, false},
                       {cp::jid, QJsonValue()},
                       {cp::version, double(advanceVersion(gone))}});
        const bool wasUnread = m_chats[gone].value(group).unread > 0;
        m_chats[gone].remove(group);
        noteChat(gone, group);
        // The chat went with its unread items: the count of unread chats says so.
        if (wasUnread)
            sendUnreadCount(gone);
    }
    QStringList moved;
    for (const QJsonValue& entry : qAsConst(changed))
        moved.append(entry.toArray().at(0).toString());
    m_service->peerMedia().groupChanged(group, moved);
    // A group nobody is in is gone, and counts against nobody.
    if (m_groups.value(group).participants.isEmpty()) {
        m_groups.remove(group);
        m_changedGroups.insert(group);
    }
}

void ChatService::renameGroup(const QString& account, const QJsonObject& message)
{
    const QString group = bare(message.value(cp::conversation));
    if (group.isEmpty())
        return;
    if (!members(group).contains(account)) {
        refuse(account, group, QString(), cp::notMemberReason);
        return;
    }
    if (!acceptsName(account, group, message) || message.value(cp::name).toString() == m_groups.value(group).name)
        return;
    if (!roomForNotice(account, group, {{itemTypeKey, ITEM_CONVERSATION_RENAME}, {cp::name, message.value(cp::name)}}))
        return;
    changedGroup(group).name = message.value(cp::name).toString();
    postNotice(account, group, {{itemTypeKey, ITEM_CONVERSATION_RENAME}, {cp::name, m_groups[group].name}},
               members(group));
    for (const QString& member : members(group)) {
        deliver(member, {{protocol::op, cp::renamed},
                         {cp::conversation, conversationJson(member, group)},
                         {cp::version, double(advanceVersion(member))}});
    }
}

bool ChatService::acceptsName(const QString& account, const QString& group, const QJsonObject& message)
{
    QLatin1String refusal = framebudget::textRefusal(message.value(cp::name), framebudget::maxNameBytes);
    if (refusal.isEmpty() && message.value(cp::name).toString().size() > maxGroupNameLength)
        refusal = framebudget::tooLongReason;
    if (refusal.isEmpty())
        return true;
    refuse(account, group, QString(), refusal);
    return false;
}

void ChatService::sendConversationInfo(const QString& account, const QJsonObject& message, ServiceConnection* origin)
{
    const QString conversation = bare(message.value(cp::conversation));
    if (conversation.isEmpty())
        return;
    origin->send({{protocol::op, cp::info}, {cp::conversation, conversationJson(account, conversation)}});
}

QList<QPair<QString, QString>> ChatService::audience(const QString& author, const QString& conversation) const
{
    QList<QPair<QString, QString>> accounts;
    if (m_groups.contains(conversation)) {
        const QStringList groupMembers = members(conversation);
        if (groupMembers.contains(author)) {
            for (const QString& member : groupMembers)
                accounts.append({member, conversation});
        }
        return accounts;
    }
    accounts.append({author, conversation});
    if (conversation != author && reaches(author, conversation))
        accounts.append({conversation, author});
    return accounts;
}

// A file shown while it uploads was stored under the id it is then posted with: the
// posted item takes its place, with the client's data.
void ChatService::takeStoredCopy(const QString& account, const QString& conversation, QJsonObject* posted)
{
    // Only ids kept through store() are looked for: a search of the whole history on every
    // post would make each message cost as much as the chat's history.
    const QString id = posted->value(cp::id).toString();
    if (!m_chats[account][conversation].storedIds.remove(id))
        return;
    const int stored = indexOfItem(account, conversation, id);
    if (stored < 0)
        return;
    const QJsonObject copy = m_chats[account][conversation].items.takeAt(stored);
    m_chats[account][conversation].ids.remove(id);
    if (copy.contains(customDataKey))
        posted->insert(customDataKey, copy.value(customDataKey));
}

bool ChatService::isOutsider(const QString& account, const QString& conversation) const
{
    return (m_groups.contains(conversation) || isConferenceAddress(conversation))
        && !members(conversation).contains(account);
}

// Nobody has that name on the author's own domain: a real service answers so, and keeps
// no chat with it. Other domains are not this service's to judge.
bool ChatService::isUnknownAccount(const QString& author, const QString& conversation) const
{
    const auto domainOf = [](const QString& jid) { return jid.section(QLatin1Char('@'), 1); };
    return conversation != author && domainOf(conversation) == domainOf(author) && !m_groups.contains(conversation)
        && !m_scriptedPeers.contains(conversation) && !m_service->accounts().contains(conversation);
}

void ChatService::addItem(const QString& account, const QString& conversation, const QJsonObject& item, bool unread)
{
    Chat& chat = m_chats[account][conversation];
    // History stays in time order, also for items stamped by a clock set back.
    const qint64 time = itemTime(item);
    const auto place = std::upper_bound(chat.items.begin(), chat.items.end(), time,
                                        [](qint64 t, const QJsonObject& stored) { return t < itemTime(stored); });
    chat.items.insert(place, item);
    chat.ids.insert(item.value(cp::id).toString());
    noteItem(account, conversation, item);
    if (unread)
        ++chat.unread;
    noteChat(account, conversation);
    advanceVersion(account);
}

void ChatService::beginChat(const QString& account, const QString& conversation)
{
    Chat& chat = m_chats[account][conversation];
    if (chat.created == 0) {
        chat.created = m_clock.take();
        noteChat(account, conversation);
    }
}

qint64 ChatService::nextTime()
{
    return m_clock.take();
}

QJsonObject ChatService::conversationJson(const QString& account, const QString& conversation) const
{
    const Chat chat = m_chats.value(account).value(conversation);
    const QJsonObject* last = lastShownItem(account, conversation, chat);
    // Whoever is not in a group learns nothing of its name and members.
    const bool member = m_groups.contains(conversation) && !isOutsider(account, conversation);
    QJsonObject json{{cp::jid, conversation},
                     {QLatin1String("unread"), double(chat.unread)},
                     {cp::participants, member ? m_groups.value(conversation).participants : QJsonArray()},
                     {QLatin1String("last"), last ? QJsonValue(withoutServiceMarks(*last)) : QJsonValue()}};
    if (member)
        json.insert(cp::name, m_groups.value(conversation).name);
    return json;
}

// Walked from the newest stored: an item's shown time is never later than the time it
// was stored under, so the walk ends at the first item stored before the best time found.
// Of equal times the one stored later stands. A blocked member's items stay in the group
// but never make it the blocker's newest chat.
const QJsonObject* ChatService::lastShownItem(const QString& account, const QString& conversation,
                                              const Chat& chat) const
{
    const bool group = isConferenceAddress(conversation);
    const ContactLists& contacts = m_service->contactLists();
    const QJsonObject* newest = nullptr;
    qint64 newestTime = 0;
    for (auto it = chat.items.crbegin(); it != chat.items.crend(); ++it) {
        if (newest && itemTime(*it) < newestTime)
            break;
        const QString author = bare(it->value(cp::author));
        if (group && author != account && contacts.blocks(account, author))
            continue;
        const qint64 time = shownTime(*it);
        if (!newest || time > newestTime) {
            newest = &*it;
            newestTime = time;
        }
    }
    return newest;
}

void ChatService::keepAnOwner(QJsonArray& participants)
{
    for (const QJsonValue& entry : qAsConst(participants)) {
        if (entry.toArray().at(1).toInt() == ownerAffiliation)
            return;
    }
    if (!participants.isEmpty())
        participants[0] = QJsonArray{participants.at(0).toArray().at(0), ownerAffiliation};
}

bool ChatService::isOwner(const QString& account, const QString& group) const
{
    for (const QJsonValue& entry : m_groups.value(group).participants) {
        if (entry.toArray().at(0).toString() == account)
            return entry.toArray().at(1).toInt() == ownerAffiliation;
    }
    return false;
}

QStringList ChatService::members(const QString& group) const
{
    QStringList jids;
    for (const QJsonValue& entry : m_groups.value(group).participants)
        jids.append(entry.toArray().at(0).toString());
    return jids;
}

quint64 ChatService::advanceVersion(const QString& account)
{
    // Every change of a conversation moves the account's version.
    m_service->noteChange();
    m_changedAccounts.insert(account);
    quint64& version = m_versions[account];
    version = std::max<quint64>(version, 1) + 1;
    return version;
}

void ChatService::noteItem(const QString& account, const QString& conversation, const QJsonObject& item)
{
    m_changedItems[{account, conversation}].insert(item.value(cp::id).toString());
    m_storeSizes.noteItem(account, conversation, item);
}

// What an account keeps for itself alone (a finished transfer) is its own; what one posts is
// its author's, once for all the histories that hold a copy.
ChatStoreSizes::Charge ChatService::chargeOf(const QString& account, const QString& chat, const QJsonObject& item) const
{
    const auto chats = m_chats.constFind(account);
    const bool stored = chats != m_chats.cend() && chats->value(chat).storedIds.contains(item.value(cp::id).toString());
    const QString author = bare(item.value(cp::author));
    if (stored || author.isEmpty())
        return {account, chat};
    if (isConferenceAddress(chat))
        return {author, chat};
    return {author, std::min(account, chat) + QLatin1Char(' ') + std::max(account, chat)};
}

bool ChatService::roomInChats(const QString& account, qint64 adding, qint64 replacing)
{
    return m_storeSizes.fits(account, adding, replacing);
}

bool ChatService::roomForNotice(const QString& author, const QString& group, const QJsonObject& notice)
{
    // The notice as postNotice completes it: an id, the group, the author and a time.
    constexpr qint64 completion = 128;
    const qint64 size = framebudget::jsonSize(notice) + framebudget::textSize(group) + framebudget::textSize(author);
    if (roomInChats(author, size + completion))
        return true;
    refuse(author, group, QString(), storeFullReason);
    return false;
}

void ChatService::noteChat(const QString& account, const QString& conversation)
{
    m_storeSizes.noteChat(account, conversation);
    m_service->noteChange();
    m_changedAccounts.insert(account);
    m_changedChats[account].insert(conversation);
}

// The conversation list follows a change of a chat's items: the conversation with its last item.
void ChatService::announceConversation(const QString& account, const QString& conversation)
{
    deliver(account, {{protocol::op, cp::createdOrRemoved},
                      {cp::conversation, conversationJson(account, conversation)},
                      {cp::created, true},
                      {cp::jid, QJsonValue()},
                      {cp::version, double(m_versions.value(account))}});
}

QJsonObject ChatService::unreadCountMessage(const QString& account) const
{
    const auto& chats = m_chats.value(account);
    const auto unread = std::count_if(chats.cbegin(), chats.cend(), [](const Chat& chat) { return chat.unread > 0; });
    return {{protocol::op, cp::unreadCount}, {cp::count, double(unread)}};
}

void ChatService::sendUnreadCount(const QString& account)
{
    deliver(account, unreadCountMessage(account));
}

void ChatService::deliver(const QString& account, const QJsonObject& message)
{
    m_service->deliver(account, message);
}

} // namespace nuvv::sim

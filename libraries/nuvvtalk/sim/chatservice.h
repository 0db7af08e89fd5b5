#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "nuvv/sim.h"
#include "sim/chatstoresizes.h"
#include "sim/itemclock.h"
#include "sim/statejson.h"

namespace nuvv::sim {

class Service;
class ServiceConnection;

// The service's chats: each account's conversations with their histories and unread
// counts, the group conversations with their members and names, and the scripted
// peers that answer what they are sent. Every change reaches the sessions of the
// accounts it concerns as a message through the service.
class ChatService : public QObject
{
    Q_OBJECT

public:
    explicit ChatService(Service* service);

    // A scripted peer answers every message with a message of the same text.
    void addScriptedPeer(const QString& jid);
    // The account's items of one conversation, oldest first.
    QList<QJsonObject> history(const QString& account, const QString& conversation) const;
    void reset();
    // A message the world file puts into both parties' history; unread for the recipient
    // when `unread`.
    void addHistoryMessage(const QString& author, const QString& recipient, const QString& body, qint64 time,
                           bool unread);
    // A group the world file lists: the first member owns it. False when the JID is no
    // group's or is taken, or a member is listed twice.
    bool addGroup(const QString& group, const QString& name, const QStringList& members);
    // The group's members (bare JIDs); none for a JID that is no group's.
    QStringList members(const QString& group) const;
    // Whether the account owns the group.
    bool isOwner(const QString& account, const QString& group) const;
    // Stamps every item the service posts.
    ItemClock& clock() { return m_clock; }
    // The account signed in on `origin`: the items that waited for it go there, a batch at
    // a time (sendWaiting). True when more wait than the first batch held.
    bool signedIn(const QString& account, ServiceConnection* origin);
    // The next batch of the items that wait for the account goes to `origin`; true when more wait.
    bool sendWaiting(const QString& account, ServiceConnection* origin);

    // The conversations with their items, unread counts and versions, the groups, the
    // items that wait, the scripted peers and the next item number, as the service's
    // saved state has them (nuvv/sim.h), added to `state`.
    void exportState(QJsonObject& state) const;
    // The next item number alone, added to `state`.
    void exportCounters(QJsonObject& state) const;
    // The conversation entries and items, groups, scripted peers and waiting items changed
    // since the last call (every group, peer and waiting item when `whole`), into `changes`.
    void takeChanges(ServiceStateChanges& changes, bool whole);
    // Reads them from such a state (throws statejson::StateError); the restore puts them
    // in place of all others.
    statejson::Restore readState(const QJsonObject& state);

    // `conversation` is a one-to-one chat with an account that has not accepted the
    // author as a contact (and has not blocked it: a blocked author is not told).
    bool isFromStranger(const QString& author, const QString& conversation) const;
    // Whether what `author` sends reaches `recipient`: not when the recipient blocked it.
    bool reaches(const QString& author, const QString& recipient) const;
    // Tells the account's sessions that what they sent about `conversation` was not taken:
    // the item `id`, or with no id a request, name or text, for `reason` when given.
    void refuse(const QString& account, const QString& conversation, const QString& id,
                const QString& reason = QString());
    // The most items one deletion names: more than a chat's pages show, and a bound on what
    // one request makes the service look for.
    static constexpr int maxDeletedItems = 5000;
    // The reason a deletion naming more is refused.
    static const QString tooManyDeletedReason;
    // The most groups one account made that still have members: far more than a person
    // keeps, and a bound on the groups one account makes the service hold, whoever owns them
    // since. A test may lower it; 0 puts it back.
    static constexpr int defaultMaxOwnedGroups = 1000;
    static void setMaxOwnedGroups(qint64 count);
    // The reason a group past that bound is refused to the one who makes it.
    static const QString tooManyGroupsReason;
    // The most items of one sender that wait for one signed-out account: far more than a
    // person writes while another is away. Past it the sender's items are kept in the
    // history alone, where the account reads them. A test may lower it; 0 puts it back.
    static constexpr int defaultMaxWaitingFromOne = 1000;
    static void setMaxWaitingFromOne(qint64 count);
    // The longest group name, in characters: as long as the longest name the client shows whole.
    static constexpr int maxGroupNameLength = 256;
    // What a client stored with an item: its own record of the event, inflated no further
    // than the service takes one item, whatever size the data claims. Empty when it is no
    // record; `tooLong` tells one that inflates past that.
    static QJsonObject storedRecord(const QJsonValue& customData, bool* tooLong = nullptr);
    // A request of the session signed in as `account` with the full JID `fullJid`;
    // answers meant for that session alone go back through `origin`.
    void handle(const QString& account, const QString& fullJid, const QJsonObject& message,
                ServiceConnection* origin);

    // A routed call, named by the connection that began it and that session's id for it.
    using CallKey = QPair<int, QString>;
    // The account answered: its item and the caller's note when, unless they did already.
    void callAnswered(const CallKey& key, const QString& account);
    // The account joined the running call on a device of its own: its item runs again, and
    // its sessions get it as a call that runs, to complete when they leave it.
    void callJoined(const CallKey& key, const QString& account);
    // The account declined the call while it rang: the service's end of its item says so,
    // unless it joins the call after all.
    void callDeclined(const CallKey& key, const QString& account);
    // The routed call ended: each party's item that no session completed gets the end
    // that party heard, timed when the service noticed. A session's own end replaces it.
    void callEnded(const CallKey& key, int reasonForCaller, int reasonForOthers);
    // The account left the call that goes on without it: its item ends now, with `reason`.
    void callLeft(const CallKey& key, const QString& account, int reason);

private:
    // Whether a deletion's ids are texts, at most maxDeletedItems; if not, the account is told.
    bool acceptsDeletion(const QString& account, const QString& conversation, const QJsonValue& ids);

    struct Chat
    {
        QList<QJsonObject> items;
        quint64 unread = 0;
        // Ids of the items kept through store(), which a post under the same id replaces.
        QSet<QString> storedIds;
        // Ids of all its items, so that a post sent again is known without a search.
        QSet<QString> ids;
        // When the account's chat began (item clock): chats of equal activity keep this order.
        qint64 created = 0;
    };
    struct Group
    {
        QString name;
        // [[bare JID, affiliation], ...]
        QJsonArray participants;
        // The account that made it, which it counts against while it has members.
        QString creator;
    };

    void post(const QString& author, const QString& authorFullJid, QJsonObject item);
    // A later version of a posted item, sent by `author` to `accounts` (see audience()).
    void postVersion(const QString& author, QJsonObject item, const QList<QPair<QString, QString>>& accounts);
    // True when `item` is one the author sent before and the service holds (changed since or
    // not, or hidden in the author's own history): the author is told of it again and
    // nothing else happens.
    bool answerRepeatedPost(const QString& author, const QString& conversation, const QJsonObject& item,
                            const QList<QPair<QString, QString>>& accounts);
    // Whether `version` changes nothing against `held`, by the one rule of which version stands.
    static bool outdates(const QJsonObject& held, const QJsonObject& version);
    // `held` is an item `author` wrote, of the kind of `item`.
    static bool isOwnItem(const QJsonObject& held, const QString& author, const QJsonObject& item);
    // Every value of `item` but its author and time is `held`'s.
    static bool holdsAllOf(const QJsonObject& held, const QJsonObject& item);
    // Whether one of the histories of `accounts` holds an item of that id, other than the
    // author's stored copy that a post of it takes the place of (takeStoredCopy).
    bool holdsItem(const QString& author, const QList<QPair<QString, QString>>& accounts, const QString& id) const;
    // Whether the items charged to the account stay within their bound with `adding` bytes
    // more, in place of `replacing` bytes.
    bool roomInChats(const QString& account, qint64 adding, qint64 replacing = 0);
    // Whether a group notice `author`'s change posts stays within the author's bound; if not,
    // the author is told and nothing changes.
    bool roomForNotice(const QString& author, const QString& group, const QJsonObject& notice);
    // Who the item of the account's chat is charged to (see ChatStoreSizes).
    ChatStoreSizes::Charge chargeOf(const QString& account, const QString& chat, const QJsonObject& item) const;
    // When the private session of `account` and `conversation` runs: the item (author and
    // time stamped) goes to the session's two devices only, or is refused when `device`
    // is not one of them; true then. False, doing nothing, without such a session.
    bool relayPrivately(const QString& account, const QString& device, const QString& conversation, QJsonObject item);
    void store(const QString& account, const QJsonObject& message);
    void fetchHistory(const QString& account, const QJsonObject& request, ServiceConnection* origin);
    void deleteItems(const QString& account, const QJsonObject& message);
    // The item that tells the account's sessions of deleted items.
    QJsonObject hideItem(const QString& account, const QString& conversation, const QJsonArray& hidden);
    void markRead(const QString& account, const QJsonObject& message, const ServiceConnection* origin);
    void fetchConversations(const QString& account, const QJsonObject& request, ServiceConnection* origin);
    // A group change (made, joined, left, renamed) that carries a change id is applied once:
    // it is answered each time it comes, or refused naming the id.
    void applyGroupChange(const QString& account, const QJsonObject& message);
    void createGroup(const QString& account, const QJsonObject& message);
    // The groups the account made that still have members.
    int madeGroups(const QString& account) const;
    // The member that owns a group of those participants; the first listed when none does.
    static QString ownerOf(const QJsonArray& participants);
    // The group to change, noted as changed.
    Group& changedGroup(const QString& jid);
    QJsonObject groupEntry(const QString& jid) const;
    void changeGroup(const QString& account, const QJsonObject& message);
    // A group whose owner left is owned by the member who joined first (the first listed).
    static void keepAnOwner(QJsonArray& participants);
    void renameGroup(const QString& account, const QJsonObject& message);
    // Whether the group name the message carries is within the service's bounds; one past
    // them is refused to the account.
    bool acceptsName(const QString& account, const QString& group, const QJsonObject& message);
    void sendConversationInfo(const QString& account, const QJsonObject& message, ServiceConnection* origin);
    void sendChatState(const QString& author, const QString& authorFullJid, const QJsonObject& state);
    // The item of a call that started, written once into each party's timeline; the
    // call is known by `connection` and its id until it ends.
    void postCallStart(const QString& account, const QString& fullJid, const QJsonObject& message, int connection);
    // Ends the account's item `id` of a call with the service's own end, unless a session
    // completed it already.
    void endCallItem(const QString& account, const QString& conversation, const QString& id, int reason);
    // Tells every session of the account how a call of its chat ended: a session whose chat
    // shows the call as running learns it also when newer items keep it from the list.
    void deliverCallEnd(const QString& account, const QJsonObject& item);
    // Items of calls that ran when the service went down end when it is back.
    void endOpenCallItems();
    // Whether a call's `item` takes a session's end `stored` in place of the end it holds,
    // and if so drops the service's marks: an end that says another device answered never
    // replaces the end of the device that did.
    static bool takesCallEnd(QJsonObject& item, const QJsonObject& stored);
    // In a group's chat, the end of a call the account took part in reads her time in it,
    // every stretch added, whatever a session of hers measured.
    void countCallTime(const QString& conversation, QJsonObject& item) const;
    // The item as clients see it: the service's own marks on it left out.
    static QJsonObject withoutServiceMarks(QJsonObject item);
    // Where the item `id` is in the account's conversation; -1 when it is not there.
    int indexOfItem(const QString& account, const QString& conversation, const QString& id) const;

    // `conversation` is a group's address (whether a group has it or not) and no group
    // there holds `account`: nothing of that conversation is the account's to read or write.
    bool isOutsider(const QString& account, const QString& conversation) const;
    // Removes every chat of a group's address whose group does not hold the account.
    void dropOutsidersChats();
    // `conversation` is a one-to-one chat with an account the service does not have.
    bool isUnknownAccount(const QString& author, const QString& conversation) const;
    // Who receives an item of `conversation` written by `author`, each with the
    // conversation as that account sees it.
    QList<QPair<QString, QString>> audience(const QString& author, const QString& conversation) const;
    void addItem(const QString& account, const QString& conversation, const QJsonObject& item, bool unread);
    // Removes the account's stored item of the posted item's id, whose custom data the
    // posted item takes.
    void takeStoredCopy(const QString& account, const QString& conversation, QJsonObject* posted);
    qint64 nextTime();
    // The account's chat with `conversation`, made now when it has none.
    void beginChat(const QString& account, const QString& conversation);
    // The conversation as the account sees it; a group's name and members only for its members.
    QJsonObject conversationJson(const QString& account, const QString& conversation) const;
    // The item the account's chat with `conversation` shows last (by the time a client
    // shows it at), leaving out in a group what members the account blocked wrote; null
    // for no such item.
    const QJsonObject* lastShownItem(const QString& account, const QString& conversation, const Chat& chat) const;
    quint64 advanceVersion(const QString& account);
    // The account's entry of the saved state's "conversations", with its chats and their
    // items when `withChats`; empty when it has none.
    QJsonObject conversationEntry(const QString& account, bool withChats) const;
    void noteItem(const QString& account, const QString& conversation, const QJsonObject& item);
    QList<int> deliveryOrder(const QStringList& accounts) const;
    // The chat began, went or changed its unread count.
    void noteChat(const QString& account, const QString& conversation);
    static QJsonObject chatEntry(const QString& jid, const Chat& chat, bool withItems);
    void announceConversation(const QString& account, const QString& conversation);
    // How many of the account's chats hold unread items.
    QJsonObject unreadCountMessage(const QString& account) const;
    void sendUnreadCount(const QString& account);
    void deliver(const QString& account, const QJsonObject& message);
    // A live item: sent to the account's sessions, or kept until it signs in again. Kept,
    // a later version or receipt takes the place of the one it outdates, and each sender's
    // items wait up to maxWaitingFromOne.
    void deliverItem(const QString& account, const QJsonObject& item);
    // Counts the waiting items by sender anew.
    void countWaiting();
    // A member change or rename, posted into the group's timelines by `author`.
    void postNotice(const QString& author, const QString& group, QJsonObject item, const QStringList& recipients);
    // The other participants of `conversation` learn that `reader` has read it.
    void sendSeen(const QString& reader, const QString& conversation);

    struct CallParty
    {
        QString account;
        // The conversation as that account sees it, and her item of the call there.
        QString seenAs;
        QString id;
    };
    struct CallItem
    {
        QString caller;
        QList<CallParty> parties;
        QSet<QString> declined;
    };

    Service* m_service;
    QHash<QString, QHash<QString, Chat>> m_chats;
    QHash<CallKey, CallItem> m_callItems;
    QHash<QString, Group> m_groups;
    QHash<QString, quint64> m_versions;
    QSet<QString> m_scriptedPeers;
    // Live items of accounts without a signed-in session, oldest first.
    QHash<QString, QList<QJsonObject>> m_waiting;
    // How many of them each sender's actions made, by account and sender.
    QHash<QString, QHash<QString, int>> m_waitingFrom;
    ItemClock m_clock;
    int m_nextAnswer = 1;
    // What changed since takeChanges: accounts by their conversation entries, chats by
    // account, items by id.
    QSet<QString> m_changedAccounts;
    QHash<QString, QSet<QString>> m_changedChats;
    QHash<QPair<QString, QString>, QSet<QString>> m_changedItems;
    // Groups and scripted peers by JID, waiting items by account and place.
    QSet<QString> m_changedGroups;
    // The id of the group change being applied, and whether it was refused.
    QString m_groupChangeId;
    bool m_groupChangeRefused = false;
    QSet<QString> m_changedPeers;
    QHash<QString, QSet<int>> m_changedWaiting;
    QSet<QString> m_waitingTaken;
    // What each account's chats hold, kept up to date by noteItem and noteChat.
    ChatStoreSizes m_storeSizes;
};

} // namespace nuvv::sim

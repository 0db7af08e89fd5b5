#pragma once

#include "nuvv/sim.h"
#include "nuvv/types.h"
#include "sim/listitems.h"
#include "sim/statejson.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QReadWriteLock>
#include <QStringList>

#include <array>
#include <utility>

namespace nuvv::sim {

class Service;

// The contact lists the service keeps for every account: the roster, the contact
// requests it received, the privacy items, the address book, the contact infos and the
// follow-ups, as JSON items (sim/contactitems.h). Every change a session makes moves
// the list to its next version and goes to every session of the account that it
// touches; a request also reaches the contact's sessions, an answer both sides.
//
// Roster subscription states: 0 none (the contact removed the account), 1 asked the
// contact, 3 both see each other, 4 removed. A removal ends the friendship on both sides.
// Request types the client sends: 1 asks the contact (or accepts the contact's
// request), 2 accepts too, 4 turns the contact's request down. Privacy actions: 1
// allowed (the item goes), 2 blocked.
//
// A change may carry an id and the moment it was made. An id is applied at most once: when
// it comes again it is answered again and changes nothing. Each entry keeps the moment of
// its latest change (of the account's sessions, or the service's own for what another
// account did), so that a change made before it is refused: a later choice stands.
class ContactLists
{
public:
    // The most entries one list of an account holds: far above what a person keeps, far
    // below what would make the account's lists a burden to the service.
    static constexpr int maxEntries = 5000;
    // The most bytes one list of an account holds, as its items' compact JSON: a list at
    // its bound is far shorter than a frame and a few of them are a small part of the service.
    static constexpr qint64 maxListBytes = 4 * 1024 * 1024;
    // The reason a sender is given for a change that would take a list past a bound.
    static const QString tooManyReason;
    // The reasons a request to no account, or of a type no client sends, is refused.
    static const QString noAccountReason;
    static const QString noRequestReason;
    // The reasons a change older than the entry's latest, and a move of a contact the
    // roster does not hold, are refused.
    static const QString laterChangeReason;
    // The reason a change that names the moment it was made is refused when that moment is
    // none: not a number, or at or before the epoch.
    static const QString noMomentReason;
    static const QString notListedReason;
    // The most change ids, and entry moments, kept per account: the oldest go first.
    static constexpr int maxRememberedChanges = 1000;
    static constexpr int maxStamps = 4 * maxEntries;

    explicit ContactLists(Service* service);

    // The items of an account's list under "items"; the roster also gives its requests
    // under "subscriptions".
    void addItems(const QString& account, EngineList list, QJsonObject& message) const;

    // A change message of a session signed in to the account; other messages are left.
    void change(const QString& account, const QJsonObject& message);

    void updateRoster(const QString& account, const QJsonArray& items);
    void sendSubscription(const QString& account, const QJsonObject& request);
    void updatePrivacy(const QString& account, const QJsonArray& items);
    // Stores the item whatever its action and sends the whole list (nuvv/simprivacy.h).
    quint64 putPrivacyItem(const QString& account, const QString& contact, int action);
    // A contact info, address-book item or follow-up; one without a field that holds a
    // value goes.
    void updateContact(const QString& account, EngineList list, const QJsonObject& contact);

    // Both rosters see each other (state 3), as a world file sets them up; signed-in
    // sessions of either get the other's presence.
    void addMutualContacts(const QString& account, const QString& contact);

    void clear();

    // Every account's lists with their versions, as the service's saved state has them
    // under "lists" (nuvv/sim.h), in account order.
    QJsonArray exportState() const;
    // Reads such an array (throws statejson::StateError); the restore puts its lists and
    // versions in place of all others.
    statejson::Restore readState(const QJsonArray& lists);
    // The versions and items changed since the last call, or with `whole` those of every
    // account, for a host that stores the lists by items.
    void takeChanges(ServiceStateChanges& changes, bool whole);

    // The ids of the account's other changes (those of its groups) are kept with those of its
    // list changes. One applied before is answered again, true, and is not to be applied.
    bool answerAgain(const QString& account, const QString& changeId);
    // Keeps the applied change's id and tells the account's sessions.
    void answer(const QString& account, const QString& changeId);

    // Whether the two are friends: each roster sees the other (state 3).
    bool areFriends(const QString& account, const QString& contact) const;
    // The account's friends, from any thread: the service's other halves (profiles by
    // privacy, profile updates) read the same record, and see a change before any session
    // hears of it.
    QStringList friendsOf(const QString& account) const;
    // Whether `adder` may put the account into a group (a new one or one it belongs to):
    // itself, or a friend whom neither of the two blocked.
    bool canAdd(const QString& adder, const QString& account) const;
    // Whether the account blocked the contact: nothing the contact sends reaches the
    // account, and the contact is shown nothing of the account's presence.
    bool blocks(const QString& account, const QString& contact) const;
    // Whether the user's presence reaches the account: the account sees the user and
    // neither of the two blocked the other.
    bool showsPresence(const QString& user, const QString& account) const;
    // The accounts that the user's presence reaches.
    QStringList watchers(const QString& user) const;

private:
    using Items = ListItems;
    struct Lists
    {
        Items roster;
        Items requests;
        Items privacy;
        Items addressBook;
        Items contactInfo;
        Items followups;
        // The change ids applied, by id, with the service's moment of each.
        Items changes;
        // The moment of each entry's latest change, by list and key.
        Items stamps;

        // Each list with its key in the saved state.
        std::array<std::pair<QString, Items*>, 8> byName();
    };
    // The change being applied: its id and moment, and whether it was refused.
    struct CurrentChange
    {
        QString account;
        QString id;
        qint64 madeAt = 0;
        bool refused = false;
    };

    // The accounts with lists in the saved state: those with a version moved or an item, sorted.
    QStringList listedAccounts() const;
    // The account's entry of the saved state.
    QJsonObject exportEntry(const QString& account) const;
    // Why a contact is not taken (a field that is not text, more than the text bound);
    // empty when it is.
    static QLatin1String contactRefusal(const QJsonObject& contact);
    // Whether `count` more entries and `bytes` more bytes fit into the list.
    static bool takesMore(const Items& items, int count, qint64 bytes);
    // Tells the account's sessions that a change of the entry `key` was not taken.
    void refuseChange(const QString& account, NUVV_LIST_CHANGE change, const QString& key, const QString& reason);

    Items* contacts(const QString& account, EngineList list);
    // The change message's kind and entry keys; false for a message that is no change.
    static bool entriesOf(const QJsonObject& message, EngineList* list, QStringList* keys);
    // Whether an entry of the account changed after `madeAt`.
    bool changedSince(const QString& account, EngineList list, const QStringList& keys, qint64 madeAt) const;
    // Notes the entry's change: at the moment of the change being applied when it is the
    // account's own, otherwise now.
    void stamp(const QString& account, EngineList list, const QString& key);
    // Drops the items of the oldest moment under `key` until the list holds at most `bound`.
    static void dropOldest(Items& items, const QString& key, int bound);
    // The state of the contact's entry in the account's roster; 0 without one.
    static int stateIn(const QHash<QString, Lists>& accounts, const QString& account, const QString& contact);
    int stateOf(const QString& account, const QString& contact) const;
    void removeContact(const QString& account, const QString& contact);
    // Moves the account's list to its next version: a change of the service's state.
    quint64 nextVersion(const QString& account, EngineList list);
    void setRosterItem(const QString& account, const QString& contact, int state, const QString& group);
    void removeRosterItem(const QString& account, const QString& contact);
    void removeRequest(const QString& account, const QString& from, int answer);
    void sendRosterChange(const QString& account, const QJsonObject& item);
    // A privacy item of the account changed: presences follow, and a block ends the calls
    // between the two.
    void relationChanged(const QString& account, const QJsonObject& privacyItem);
    // Lets other threads read the rosters' states as they are now: all of them, or (cheaper)
    // the one entry changed.
    void publishRosters();
    void publishRosterEntry(const QString& account, const QString& contact);

    Service* m_service;
    QHash<QString, Lists> m_accounts;
    CurrentChange m_current;
    // The subscription states of every account's roster entries as last published.
    mutable QReadWriteLock m_publishedLock;
    QHash<QString, QHash<QString, int>> m_publishedStates;
};

} // namespace nuvv::sim

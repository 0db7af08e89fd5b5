/*
 * Keeps the lists of every account in m_accounts, applies the changes accounts send and delivers
 * the results. A change enters through change(), which finds the entries it touches, tests its id
 * and moment, and hands it to the updater for its kind. The list updaters check the whole change
 * first and store it only then, so a refusal leaves the list as it was. Stored entries are stamped
 * with a moment, and the list gets a new version that goes out with the message. m_current carries
 * the running change to stamp() and refuseChange(). Roster states are also copied under a lock,
 * and friendsOf() reads only that copy.
 */
#include "sim/contactlists.h"

#include "sim/framebudget.h"
#include "sim/jid.h"
#include "sim/listversions.h"
#include "sim/protocol.h"
#include "sim/chatservice.h"
#include "sim/service.h"

#include <QUuid>

#include <algorithm>
#include <numeric>

namespace nuvv::sim {

namespace {

constexpr int noneState = 0;
constexpr int askedState = 1;
constexpr int bothState = 3;
// This state marks an entry as leaving: updateRoster takes it as a wish to remove, and
// removeRosterItem writes it into the message after the entry has left the roster.
constexpr int removedState = 4;
constexpr int requestType = 1;
constexpr int acceptType = 2;
constexpr int refuseType = 4;
// In updatePrivacy this action is expressed by having no entry, so setting it removes the one
// there is.
constexpr int allowedAction = 1;
constexpr int blockedAction = 2;

const QString friendsGroup = QStringLiteral("Friends");

QString bareOf(const QJsonValue& jid)
{
    // An address that does not parse gives an empty text, which callers take as no contact. The
    // bare form is the key of rosters, requests, contact infos and follow-ups.
    const Jid parsed(jid.toString().toUtf8().constData());
    return parsed.isValid() ? parsed.bareText() : QString();
}

// A contact counts by the fields that hold a value.
bool hasValue(const QJsonObject& contact)
{
    // Without fields, or with empty values only, the answer is false, and updateContact then takes
    // the contact as a deletion.
    const QJsonArray fields = contact.value(QLatin1String("fields")).toArray();
    return std::any_of(fields.begin(), fields.end(), [](const QJsonValue& field) {
        return !field.toObject().value(QLatin1String("value")).toString().isEmpty();
    });
}

QJsonArray arrayOf(const ListItems& items)
{
    QJsonArray array;
    for (const QJsonObject& item : items)
        array.append(item);
    return array;
}

QJsonObject rosterEntry(const QString& contact, int state, const QString& group)
{
    return {{QStringLiteral("jid"), contact},
            {QStringLiteral("group"), group},
            {QStringLiteral("subscriptionState"), state},
            {QStringLiteral("pending"), state == askedState}};
}

// A privacy item is kept as its JID and action, nothing else the sender put in.
QJsonObject privacyEntry(const QString& contact, int action)
{
    return {{QLatin1String("jid"), contact}, {QLatin1String("action"), action}};
}

// The bytes of the key's item in the list; 0 without one.
qint64 sizeOf(const ListItems& items, const QString& key)
{
    return items.contains(key) ? framebudget::jsonSize(items.value(key)) : 0;
}

// The bytes the list grows by when the item takes the key's place.
qint64 growth(const ListItems& items, const QString& key, const QJsonObject& item)
{
    // An item of 150 bytes in place of one of 120 gives 30, as a new entry it gives 150, and a
    // shorter item gives a negative number.
    return framebudget::jsonSize(item) - sizeOf(items, key);
}

qint64 total(const QHash<QString, qint64>& growths)
{
    return std::accumulate(growths.begin(), growths.end(), qint64(0));
}

// The entry a change past a list's bound is refused by: the first it adds, or, when it only
// changes entries the list holds, the one it grows most.
QString refusedEntry(const QSet<QString>& added, const QHash<QString, qint64>& growths)
{
    // A set has no order, so when several entries are added, whichever it yields first is named.
    if (!added.isEmpty())
        return *added.cbegin();
    // The iterators compare by their values, so this finds the largest growth, and key() then
    // tells whose it is.
    const auto most = std::max_element(growths.begin(), growths.end());
    return most == growths.end() ? QString() : most.key();
}

QJsonObject changeMessage(QLatin1String op, EngineList list, quint64 version)
{
    // The version travels as text because a JSON number is a double, which holds whole numbers
    // exactly only up to 2^53.
    return {{protocol::op, op}, {protocol::listKind, int(list)}, {protocol::version, QString::number(version)}};
}

// An entry's key among the moments of the latest changes.
QString stampKey(EngineList list, const QString& key)
{
    // The stamps of all lists share one map. With the kind in front, one contact has a moment of
    // its own on the roster and another on the privacy list.
    return ListVersions::kindName(list) + QLatin1Char(' ') + key;
}

} // namespace

const QString ContactLists::tooManyReason = QStringLiteral("more than the service keeps in one list");
const QString ContactLists::noAccountReason = QStringLiteral("no account of that address");
const QString ContactLists::noRequestReason = QStringLiteral("no request of that kind");
const QString ContactLists::laterChangeReason = QStringLiteral("a later change made elsewhere stands");
const QString ContactLists::noMomentReason = QStringLiteral("no moment the change was made at");
const QString ContactLists::notListedReason = QStringLiteral("not on the list any more");

ContactLists::ContactLists(Service* service)
    : m_service(service)
{
}

int ContactLists::stateIn(const QHash<QString, Lists>& accounts, const QString& account, const QString& contact)
{
    // A lookup with constFind does not create the account. An unknown account, an unknown contact
    // and an entry without a state all read as noneState.
    const auto lists = accounts.constFind(account);
    return lists == accounts.constEnd()
        ? noneState
        : lists->roster.value(contact).value(QLatin1String("subscriptionState")).toInt(noneState);
}

int ContactLists::stateOf(const QString& account, const QString& contact) const
{
    return stateIn(m_accounts, account, contact);
}

bool ContactLists::areFriends(const QString& account, const QString& contact) const
{
    // Both rosters: a state that one side kept from before the other left counts for nothing.
    return stateOf(account, contact) == bothState && stateOf(contact, account) == bothState;
}

QStringList ContactLists::friendsOf(const QString& account) const
{
    // The lock is held for the whole loop, so both sides of each pair are read from the same state
    // of the copy.
    QReadLocker locker(&m_publishedLock);
    QStringList friends;
    const QHash<QString, int> states = m_publishedStates.value(account);
    for (auto entry = states.begin(); entry != states.end(); ++entry) {
        if (entry.value() == bothState && m_publishedStates.value(entry.key()).value(account) == bothState)
            friends.append(entry.key());
    }
    return friends;
}

void ContactLists::publishRosters()
{
    // The new copy is built before the lock is taken, so readers wait only for the assignment. It
    // replaces the old one whole, which also drops accounts that are gone.
    QHash<QString, QHash<QString, int>> states;
    for (auto lists = m_accounts.cbegin(); lists != m_accounts.cend(); ++lists) {
        for (auto entry = lists->roster.begin(); entry != lists->roster.end(); ++entry)
            states[lists.key()].insert(entry.key(), entry->value(QLatin1String("subscriptionState")).toInt(noneState));
    }
    QWriteLocker locker(&m_publishedLock);
    m_publishedStates = states;
}

void ContactLists::publishRosterEntry(const QString& account, const QString& contact)
{
    // Call this after the roster has changed, since it publishes what the roster holds now: a
    // listed contact is set and a missing one is removed. The lock guards the copy only, while
    // m_accounts is read without it.
    const auto lists = m_accounts.constFind(account);
    const bool listed = lists != m_accounts.constEnd() && lists->roster.contains(contact);
    QWriteLocker locker(&m_publishedLock);
    if (listed)
        m_publishedStates[account].insert(contact, stateOf(account, contact));
    else
        m_publishedStates[account].remove(contact);
}

void ContactLists::clear()
{
    m_accounts.clear();
    // Without this, friendsOf() would go on naming friends from the lists just cleared.
    publishRosters();
}

bool ContactLists::canAdd(const QString& adder, const QString& account) const
{
    // Adding oneself needs no relation. For anyone else both rosters must show the friendship, and
    // a block by either side is enough to say no.
    return adder == account || (areFriends(adder, account) && !blocks(account, adder) && !blocks(adder, account));
}

bool ContactLists::blocks(const QString& account, const QString& contact) const
{
    // The answer has a direction: it tells whether the account blocks the contact, not the
    // reverse. Callers that care about both sides ask twice.
    const auto lists = m_accounts.constFind(account);
    return lists != m_accounts.constEnd()
        && lists->privacy.value(contact).value(QLatin1String("action")).toInt() == blockedAction;
}

bool ContactLists::showsPresence(const QString& user, const QString& account) const
{
    // The test gives the same result with its arguments swapped, so a block by one side hides
    // presence both ways.
    return areFriends(account, user) && !blocks(account, user) && !blocks(user, account);
}

QStringList ContactLists::watchers(const QString& user) const
{
    QStringList accounts;
    // Goes through all accounts instead of the user's roster, so the cost grows with the number of
    // accounts.
    for (auto it = m_accounts.constBegin(); it != m_accounts.constEnd(); ++it) {
        if (it.key() != user && showsPresence(user, it.key()))
            accounts.append(it.key());
    }
    return accounts;
}

void ContactLists::addItems(const QString& account, EngineList list, QJsonObject& message) const
{
    // An unknown account gives empty lists here, so the message still gets its arrays. Requests
    // travel with the roster because they have no list kind of their own and count under the
    // roster's version.
    const Lists lists = m_accounts.value(account);
    switch (list) {
    case EngineList::Roster:
        message.insert(protocol::items, arrayOf(lists.roster));
        message.insert(protocol::subscriptions, arrayOf(lists.requests));
        break;
    case EngineList::PrivacyLists:
        message.insert(protocol::items, arrayOf(lists.privacy));
        break;
    case EngineList::AddressBook:
        message.insert(protocol::items, arrayOf(lists.addressBook));
        break;
    case EngineList::ContactInfo:
        message.insert(protocol::items, arrayOf(lists.contactInfo));
        break;
    case EngineList::Followups:
        message.insert(protocol::items, arrayOf(lists.followups));
        break;
    case EngineList::Rooms:
        break;
    }
}

// A change id seen before is answered again and changes nothing; a change made before the
// latest change of an entry it touches is refused.
void ContactLists::change(const QString& account, const QJsonObject& message)
{
    const QString op = message.value(protocol::op).toString();
    const QJsonValue idValue = message.value(protocol::changeId);
    const QString changeId = idValue.toString();
    EngineList list = EngineList::Roster;
    QStringList keys;
    // An operation that entriesOf() does not know is dropped here without any answer.
    if (!entriesOf(message, &list, &keys))
        return;
    // No change is made later than now: a clock set ahead must not lock the entry against the
    // account's other devices.
    const qint64 madeAt = qint64(qBound(0.0, message.value(protocol::madeAt).toDouble(),
                                        double(m_service->now())));
    // This must be set before the first refusal, which takes the id from it. The moment is already
    // held between 0 and now: with now at 4000, a change made at 5000 counts as 4000, and one
    // without a moment counts as 0, for which stamp() uses the service's clock.
    m_current = {account, changeId, madeAt, false};
    // Requests work on the roster list but are refused under a kind of their own, so the operation
    // is looked at before the list.
    const NUVV_LIST_CHANGE kind = op == protocol::subscription ? NUVV_LIST_CHANGE_SUBSCRIPTION
        : list == EngineList::Roster                           ? NUVV_LIST_CHANGE_ROSTER
        : list == EngineList::PrivacyLists                     ? NUVV_LIST_CHANGE_PRIVACY
        : list == EngineList::AddressBook                      ? NUVV_LIST_CHANGE_ADDRESS_BOOK
        : list == EngineList::ContactInfo                      ? NUVV_LIST_CHANGE_CONTACT_INFO
                                                               : NUVV_LIST_CHANGE_FOLLOWUP;
    const QLatin1String idRefusal = framebudget::textRefusal(idValue, framebudget::maxNameBytes);
    if (!idValue.isUndefined() && !idRefusal.isEmpty()) {
        // An id that is too long or not a text must not be sent back, and refuseChange() leaves
        // out an empty one.
        m_current.id.clear();
        refuseChange(account, kind, keys.value(0), idRefusal);
    } else if (message.contains(protocol::madeAt) && !(message.value(protocol::madeAt).toDouble() > 0)) {
        // A moment named must be one: at 0 or before, the change would skip the order of changes.
        refuseChange(account, kind, keys.value(0), noMomentReason);
    } else if (answerAgain(account, changeId)) {
        // Applied before: answered again, and nothing more.
    } else if (op != protocol::subscription && m_current.madeAt > 0 && changedSince(account, list, keys, m_current.madeAt)) {
        // This comes after answerAgain() so that a repeat of an applied change is answered as done
        // even if a later change has touched the entry since. An entry stamped 200 refuses a
        // change made at 150 but takes one made at 200. Subscriptions skip the test.
        refuseChange(account, kind, keys.value(0), laterChangeReason);
    } else {
        if (op == protocol::updateRoster)
            updateRoster(account, message.value(protocol::items).toArray());
        else if (op == protocol::subscription)
            sendSubscription(account, message.value(protocol::item).toObject());
        else if (op == protocol::updatePrivacy)
            updatePrivacy(account, message.value(protocol::items).toArray());
        else
            updateContact(account, list, message.value(protocol::item).toObject());
        // Only a change that was not refused is remembered. A refused one may come again under the
        // same id and is then tried afresh. A change without an id gets no such answer.
        if (!changeId.isEmpty() && !m_current.refused)
            answer(account, changeId);
    }
    // Once this is empty, stamps and refusals from calls outside a change are no longer tied to
    // the last sender.
    m_current = {};
}

// Finds the list and the keys a message touches, without applying it. The keys must be formed just
// as the updaters form them for stamp(), or changedSince() would look up the wrong moments. An
// address that does not parse adds an empty key, which is skipped there.
bool ContactLists::entriesOf(const QJsonObject& message, EngineList* list, QStringList* keys)
{
    const QString op = message.value(protocol::op).toString();
    const auto jidsOf = [keys](const QJsonArray& items) {
        for (const QJsonValue& item : items)
            keys->append(bareOf(item.toObject().value(QLatin1String("jid"))));
    };
    if (op == protocol::updateRoster) {
        *list = EngineList::Roster;
        jidsOf(message.value(protocol::items).toArray());
    } else if (op == protocol::subscription) {
        *list = EngineList::Roster;
        keys->append(bareOf(message.value(protocol::item).toObject().value(QLatin1String("jid"))));
    } else if (op == protocol::updatePrivacy) {
        *list = EngineList::PrivacyLists;
        for (const QJsonValue& item : message.value(protocol::items).toArray())
            keys->append(item.toObject().value(QLatin1String("jid")).toString());
    } else if (op == protocol::updateContact) {
        *list = EngineList(message.value(protocol::listKind).toInt(-1));
        const QJsonValue id = message.value(protocol::item).toObject().value(QLatin1String("id"));
        // Address-book ids are free text, while the other contact lists go by bare JID. A new
        // address-book entry has no id yet, so its key is empty and no earlier moment can stand
        // against it.
        keys->append(*list == EngineList::AddressBook ? id.toString() : bareOf(id));
    } else {
        return false;
    }
    return true;
}

bool ContactLists::changedSince(const QString& account, EngineList list, const QStringList& keys, qint64 madeAt) const
{
    const auto lists = m_accounts.constFind(account);
    if (lists == m_accounts.constEnd())
        return false;
    // One entry with a later moment is enough to refuse the whole change. An entry without a stamp
    // reads as 0 and stands in nobody's way.
    return std::any_of(keys.begin(), keys.end(), [&](const QString& key) {
        return !key.isEmpty()
            && qint64(lists->stamps.value(stampKey(list, key)).value(protocol::madeAt).toDouble()) > madeAt;
    });
}

void ContactLists::stamp(const QString& account, EngineList list, const QString& key)
{
    // The sender's moment counts only for the sender's own lists. If a change made at 150 is
    // applied at 900, the sender's entry is stamped 150, and the entry it alters on the contact's
    // side is stamped 900.
    const bool own = account == m_current.account && m_current.madeAt > 0;
    const qint64 moment = own ? m_current.madeAt : m_service->now();
    const QString id = stampKey(list, key);
    Items& stamps = m_accounts[account].stamps;
    // A moment never goes back: the later of two changes stays the latest.
    if (qint64(stamps.value(id).value(protocol::madeAt).toDouble()) >= moment)
        return;
    stamps.insert(id, {{protocol::id, id}, {protocol::madeAt, double(moment)}});
    // Stamps outlive the entries they belong to, so their number is bounded. An entry whose stamp
    // was dropped counts as never changed.
    dropOldest(stamps, protocol::madeAt, maxStamps);
}

bool ContactLists::answerAgain(const QString& account, const QString& changeId)
{
    const auto lists = m_accounts.constFind(account);
    // An empty id never matches, so changes sent without one are applied each time they arrive.
    if (changeId.isEmpty() || lists == m_accounts.constEnd() || !lists->changes.contains(changeId))
        return false;
    m_service->deliver(account, {{protocol::op, protocol::listChangeAnswered}, {protocol::changeId, changeId}});
    return true;
}

void ContactLists::answer(const QString& account, const QString& changeId)
{
    Items& changes = m_accounts[account].changes;
    // The service's clock is used here and not the moment the change was made. A change made long
    // ago and applied only now is therefore not the first to be dropped.
    changes.insert(changeId, {{protocol::id, changeId}, {protocol::madeAt, double(m_service->now())}});
    dropOldest(changes, protocol::madeAt, maxRememberedChanges);
    m_service->noteChange();
    m_service->listVersions().touch(account);
    m_service->deliver(account, {{protocol::op, protocol::listChangeAnswered}, {protocol::changeId, changeId}});
}

void ContactLists::dropOldest(Items& items, const QString& key, int bound)
{
    // Each round searches all items for the smallest value and removes that one; an item without
    // the key reads as 0 and goes early. The bound must not be negative, or the loop would look
    // for an oldest item in an empty list.
    while (items.size() > bound) {
        auto oldest = items.begin();
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (it->value(key).toDouble() < oldest->value(key).toDouble())
                oldest = it;
        }
        items.remove(oldest.key());
    }
}

void ContactLists::updateRoster(const QString& account, const QJsonArray& items)
{
    // This reference serves the checking pass only. The applying pass looks the account up again,
    // because removeContact() can add another account to the hash.
    const Items& roster = m_accounts[account].roster;
    QSet<QString> added;
    QSet<QString> removed;
    QHash<QString, qint64> grown;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        // A contact's address is a name: kept whole, one of any length would fill the store.
        QLatin1String refusal = framebudget::textRefusal(item.value(QLatin1String("group")), framebudget::maxNameBytes);
        if (refusal.isEmpty())
            refusal = framebudget::textRefusal(item.value(QLatin1String("jid")), framebudget::maxNameBytes);
        if (!refusal.isEmpty()) {
            refuseChange(account, NUVV_LIST_CHANGE_ROSTER, item.value(QLatin1String("jid")).toString(), refusal);
            return;
        }
        const QString contact = bareOf(item.value(QLatin1String("jid")));
        const bool removal = item.value(QLatin1String("subscriptionState")).toInt() == removedState;
        // Items whose address does not parse are passed over in both passes and do not stop the
        // rest of the update.
        if (contact.isEmpty())
            continue;
        if (removal && roster.contains(contact))
            removed.insert(contact);
        else if (!removal && !roster.contains(contact))
            added.insert(contact);
        if (removal) {
            // A removal counts as negative bytes, which lets a longer group name elsewhere in the
            // same update fit. For a contact the roster does not hold this is 0.
            grown.insert(contact, -sizeOf(roster, contact));
            continue;
        }
        // A list edit never makes a relation: only an entry the roster holds moves.
        const QJsonObject old = roster.value(contact);
        if (old.isEmpty()) {
            refuseChange(account, NUVV_LIST_CHANGE_ROSTER, contact, notListedReason);
            return;
        }
        // The state is taken from the roster and not from the message, so a sender cannot make
        // itself a friend by writing that state into an edit.
        const int state = old.value(QLatin1String("subscriptionState")).toInt();
        const QString group = item.value(QLatin1String("group")).toString(friendsGroup);
        // With the state kept, only the group can change the size: from "Friends" to "Colleagues"
        // adds 3 bytes of text.
        grown.insert(contact, growth(roster, contact, rosterEntry(contact, state, group)));
    }
    // What the update removes makes room for what it adds.
    if (!takesMore(roster, qMax(0, added.size() - removed.size()), total(grown))) {
        refuseChange(account, NUVV_LIST_CHANGE_ROSTER, refusedEntry(added, grown), tooManyReason);
        return;
    }
    // From here on nothing is refused. The items are applied in the order sent, each with its own
    // stamp, version and message.
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QString contact = bareOf(item.value(QLatin1String("jid")));
        if (contact.isEmpty())
            continue;
        if (item.value(QLatin1String("subscriptionState")).toInt() == removedState) {
            // This runs even when the roster has no such entry: the account is told that the
            // contact is gone, and a request still waiting on the other side is taken back.
            removeContact(account, contact);
            continue;
        }
        // Moving an entry keeps its state.
        const int state = m_accounts[account].roster.value(contact).value(QLatin1String("subscriptionState")).toInt();
        setRosterItem(account, contact, state, item.value(QLatin1String("group")).toString(friendsGroup));
    }
}

// The remover's entry goes; the contact keeps an entry that no longer sees the remover,
// and a request the remover sent and the contact has not answered is taken back.
void ContactLists::removeContact(const QString& account, const QString& contact)
{
    removeRosterItem(account, contact);
    // Taken after removeRosterItem(), when the account's own lists surely exist. The calls below
    // then add no account that could make this reference invalid.
    Lists& theirs = m_accounts[contact];
    // An entry already at noneState is left alone, so the contact gets no message that says
    // nothing new.
    if (theirs.roster.contains(account) && stateOf(contact, account) != noneState)
        setRosterItem(contact, account, noneState,
                      theirs.roster.value(account).value(QLatin1String("group")).toString(friendsGroup));
    if (theirs.requests.contains(account))
        removeRequest(contact, account, refuseType);
    // Presence and media come last, when both rosters already show that the relation has ended.
    m_service->renewPresence(account, contact);
    m_service->peerMedia().relationEnded(account, contact);
}

// Handles asking, accepting and refusing, and the order of the cases matters. A refusal is settled
// first; then a request waiting from the contact makes both friends; then an existing friendship
// is confirmed. Only what is left can be a new request.
void ContactLists::sendSubscription(const QString& account, const QJsonObject& request)
{
    // Every request is answered, so that its sender does not send it again at each sign-in.
    const QString contact = bareOf(request.value(QLatin1String("jid")));
    if (contact.isEmpty() || contact == account || !m_service->accounts().contains(contact)) {
        refuseChange(account, NUVV_LIST_CHANGE_SUBSCRIPTION, request.value(QLatin1String("jid")).toString(),
                     noAccountReason);
        return;
    }
    const int type = request.value(QLatin1String("subscriptionType")).toInt();
    const QLatin1String refusal = framebudget::textRefusal(request.value(QLatin1String("message")), framebudget::maxTextBytes);
    if (!refusal.isEmpty()) {
        refuseChange(account, NUVV_LIST_CHANGE_SUBSCRIPTION, contact, refusal);
        return;
    }
    // Both entries exist before any reference to one is held.
    m_accounts[contact];
    Lists& own = m_accounts[account];
    if (type == refuseType) {
        // A request no longer there is turned down already: its going is told again.
        if (!own.requests.contains(contact)) {
            // The current version is read and not advanced, because no list changes here.
            QJsonObject message = changeMessage(protocol::subscriptionChanged, EngineList::Roster,
                                                m_service->listVersions().version(account, EngineList::Roster));
            message.insert(
                protocol::item,
                QJsonObject{{QStringLiteral("jid"), contact}, {QStringLiteral("subscriptionType"), refuseType}});
            m_service->deliver(account, message);
            return;
        }
        removeRequest(account, contact, refuseType);
        // Only an entry still waiting for this answer is taken off the asker's roster. One left
        // from an earlier relation, without the pending mark, stays.
        if (m_accounts[contact].roster.value(account).value(QLatin1String("pending")).toBool())
            removeRosterItem(contact, account);
        return;
    }
    if (type != requestType && type != acceptType) {
        refuseChange(account, NUVV_LIST_CHANGE_SUBSCRIPTION, contact, noRequestReason);
        return;
    }
    // Asking and accepting both arrive here, so two accounts that ask each other become friends
    // without either sending an acceptance.
    if (own.requests.contains(contact)) {
        // The contact asked first: this is the answer, and both see each other.
        removeRequest(account, contact, acceptType);
        setRosterItem(account, contact, bothState, own.roster.value(contact).value("group").toString(friendsGroup));
        Lists& theirs = m_accounts[contact];
        setRosterItem(contact, account, bothState,
                      theirs.roster.value(account).value("group").toString(friendsGroup));
        // Both rosters must hold bothState by now, since areFriends() looks at the two of them.
        m_service->renewPresence(account, contact);
        return;
    }
    // Friends already, the asker's entry comes back as the answer.
    if (areFriends(account, contact)) {
        setRosterItem(account, contact, bothState, own.roster.value(contact).value("group").toString(friendsGroup));
        return;
    }
    // An acceptance that gets this far has no request to answer, as a waiting one was handled
    // above.
    if (type != requestType) {
        refuseChange(account, NUVV_LIST_CHANGE_SUBSCRIPTION, contact, noRequestReason);
        return;
    }
    // One request waits per pair: a repeat keeps the first as it was, and the contact hears
    // of it once. The asker's entry comes back as its confirmation.
    if (m_accounts[contact].requests.contains(account)) {
        setRosterItem(account, contact, askedState, own.roster.value(contact).value("group").toString(friendsGroup));
        return;
    }
    // The asker's roster gains the contact; the contact's requests gain the asker.
    const QJsonObject received{{QStringLiteral("jid"), account},
                               {QStringLiteral("subscriptionType"), requestType},
                               {QStringLiteral("message"), request.value(QLatin1String("message"))},
                               {QStringLiteral("timestamp"), double(m_service->now())}};
    // The asker's roster and the contact's requests are both tested before either is changed.
    // Otherwise a full list on one side could leave a request that only the other side knows of.
    const Items& requests = m_accounts[contact].requests;
    if (!takesMore(own.roster, own.roster.contains(contact) ? 0 : 1,
                   growth(own.roster, contact, rosterEntry(contact, askedState, friendsGroup)))
        || !takesMore(requests, requests.contains(account) ? 0 : 1, growth(requests, account, received))) {
        refuseChange(account, NUVV_LIST_CHANGE_SUBSCRIPTION, contact, tooManyReason);
        return;
    }
    // The asker is not told that the contact blocked it: its request waits as any other.
    if (blocks(contact, account)) {
        // Nothing is stored or sent on the contact's side. The limits were tested before this
        // point, so a blocked asker also meets the same refusals as anyone else.
        setRosterItem(account, contact, askedState, friendsGroup);
        return;
    }
    // The request is stored before the version advances, so whoever reads the list at that version
    // finds the request in it.
    m_accounts[contact].requests.insert(account, received);
    QJsonObject message = changeMessage(protocol::subscriptionChanged, EngineList::Roster,
                                 nextVersion(contact, EngineList::Roster));
    message.insert(protocol::item, received);
    m_service->deliver(contact, message);
    setRosterItem(account, contact, askedState, friendsGroup);
}

// Works in two passes like updateRoster(): the first measures and may refuse, the second stores.
// All items then go out in a single message under a single version.
void ContactLists::updatePrivacy(const QString& account, const QJsonArray& items)
{
    Items& privacy = m_accounts[account].privacy;
    QSet<QString> added;
    QHash<QString, qint64> grown;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QLatin1String refusal = framebudget::textRefusal(item.value(QLatin1String("jid")), framebudget::maxNameBytes);
        if (!refusal.isEmpty()) {
            refuseChange(account, NUVV_LIST_CHANGE_PRIVACY, item.value(QLatin1String("jid")).toString(), refusal);
            return;
        }
        // The key is the text as sent, not its bare form, and entriesOf() uses the same text for
        // the stamps.
        const QString contact = item.value(QLatin1String("jid")).toString();
        const int action = item.value(QLatin1String("action")).toInt();
        if (contact.isEmpty())
            continue;
        if (!privacy.contains(contact) && action != allowedAction)
            added.insert(contact);
        // Setting the allowed action frees the bytes of the entry, so it counts as negative
        // growth, or as 0 when there is no entry.
        grown.insert(contact, action == allowedAction ? -sizeOf(privacy, contact)
                                                      : growth(privacy, contact, privacyEntry(contact, action)));
    }
    if (!takesMore(privacy, added.size(), total(grown))) {
        refuseChange(account, NUVV_LIST_CHANGE_PRIVACY, refusedEntry(added, grown), tooManyReason);
        return;
    }
    QJsonArray changed;
    for (const QJsonValue& value : items) {
        const QString contact = value.toObject().value(QLatin1String("jid")).toString();
        if (contact.isEmpty())
            continue;
        const QJsonObject item = privacyEntry(contact, value.toObject().value(QLatin1String("action")).toInt());
        if (item.value(QLatin1String("action")).toInt() == allowedAction)
            privacy.remove(contact);
        else
            privacy.insert(contact, item);
        // A removed entry is stamped as well; without that, an older block arriving late from
        // another device would be applied again.
        stamp(account, EngineList::PrivacyLists, contact);
        // An allowed item is reported although it is no longer stored, since this is how the
        // account's devices learn that the entry went.
        changed.append(item);
    }
    // With no usable item there is no new version and no message.
    if (changed.isEmpty())
        return;
    QJsonObject message = changeMessage(protocol::privacyListChanged, EngineList::PrivacyLists,
                                 nextVersion(account, EngineList::PrivacyLists));
    message.insert(protocol::items, changed);
    m_service->deliver(account, message);
    // This waits until the whole batch is stored, so presence is renewed against the finished list
    // and not a half-changed one.
    for (const QJsonValue& item : qAsConst(changed))
        relationChanged(account, item.toObject());
}

void ContactLists::relationChanged(const QString& account, const QJsonObject& privacyItem)
{
    // Privacy keys may hold a full JID, while presence and media go by the bare one.
    const QString contact = bareOf(privacyItem.value(QLatin1String("jid")));
    m_service->renewPresence(account, contact);
    // Each action renews presence, but only a block also ends the media between the two.
    if (privacyItem.value(QLatin1String("action")).toInt() == blockedAction)
        m_service->peerMedia().relationEnded(account, contact);
}

// Sets one item outside updatePrivacy(): no limit is tested, and the action is stored as given,
// even the allowed one. The version comes from the service's changeList() and is handed back to
// the caller.
quint64 ContactLists::putPrivacyItem(const QString& account, const QString& contact, int action)
{
    const QJsonObject item = privacyEntry(contact, action);
    m_accounts[account].privacy.insert(contact, item);
    stamp(account, EngineList::PrivacyLists, contact);
    m_service->noteChange();
    const quint64 version = m_service->changeList(account, EngineList::PrivacyLists);
    relationChanged(account, item);
    return version;
}

void ContactLists::updateContact(const QString& account, EngineList list, const QJsonObject& change)
{
    // This is null for a kind that is not a contact list. The check comes further down, together
    // with the one for an empty id.
    Items* items = contacts(account, list);
    QJsonObject contact = change;
    // Kept apart from the final id, because a refusal must name the entry as its sender knows it
    // and not by an id made up here.
    const QString sentId = contact.value(QLatin1String("id")).toString();
    QString id = list == EngineList::AddressBook ? sentId : bareOf(contact.value(QLatin1String("id")));
    // A new address-book entry comes without an id: the service gives it one.
    if (list == EngineList::AddressBook && id.isEmpty() && hasValue(contact)) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The id goes into the contact itself, so that the stored entry and the message both carry
        // it and the sender can use it from then on.
        contact.insert(QLatin1String("id"), id);
    }
    // A new address-book entry without any value ends here too, since it was given no id.
    if (!items || id.isEmpty())
        return;
    QString refusal = contactRefusal(contact);
    // A contact without values is a deletion and skips the limits, so entries can still be deleted
    // from a full list.
    if (refusal.isEmpty() && hasValue(contact) && !takesMore(*items, items->contains(id) ? 0 : 1, growth(*items, id, contact)))
        refusal = tooManyReason;
    if (!refusal.isEmpty()) {
        const NUVV_LIST_CHANGE kind = list == EngineList::AddressBook ? NUVV_LIST_CHANGE_ADDRESS_BOOK
            : list == EngineList::ContactInfo                         ? NUVV_LIST_CHANGE_CONTACT_INFO
                                                                      : NUVV_LIST_CHANGE_FOLLOWUP;
        refuseChange(account, kind, list == EngineList::AddressBook ? sentId : id, refusal);
        return;
    }
    if (!hasValue(contact))
        items->remove(id);
    else
        items->insert(id, contact);
    // Deletions are stamped too, so an older edit cannot bring the entry back.
    stamp(account, list, id);
    QJsonObject message = changeMessage(protocol::contactChanged, list, nextVersion(account, list));
    // After a deletion the message carries the contact with no value in its fields, which is what
    // marks it as gone.
    message.insert(protocol::item, contact);
    m_service->deliver(account, message);
}

QLatin1String ContactLists::contactRefusal(const QJsonObject& contact)
{
    QLatin1String refusal;
    // The limit is on the contact as a whole, so many short fields can exceed it just as one long
    // field can.
    if (framebudget::jsonSize(contact) > framebudget::maxTextBytes)
        refusal = framebudget::tooLongReason;
    for (const QJsonValue& field : contact.value(QLatin1String("fields")).toArray()) {
        // A field that is not an object, or one whose id, name or value is not a text, replaces a
        // length refusal found before. An empty result means the contact is accepted.
        if (!field.isObject()
            || !framebudget::textsOnly(field.toObject(), {QLatin1String("id"), QLatin1String("name"), QLatin1String("value")}))
            refusal = framebudget::notTextReason;
    }
    return refusal;
}

bool ContactLists::takesMore(const Items& items, int count, qint64 bytes)
{
    // Both limits may be reached but not passed: with a byte limit of 1000 and 950 in use, a
    // growth of 50 fits and one of 51 does not. Negative growth makes room.
    return items.size() + count <= maxEntries && items.bytes() + bytes <= maxListBytes;
}

void ContactLists::refuseChange(const QString& account, NUVV_LIST_CHANGE change, const QString& key,
                                const QString& reason)
{
    QJsonObject message{{protocol::op, protocol::listChangeRefused},
                        {protocol::change, int(change)},
                        {protocol::id, key},
                        {protocol::reason, reason}};
    // Only a refusal to the sender of the running change sets the flag, which keeps change() from
    // remembering the id and answering it as done. The id goes along so that the sender can match
    // the refusal to its change.
    if (account == m_current.account) {
        m_current.refused = true;
        if (!m_current.id.isEmpty())
            message.insert(protocol::changeId, m_current.id);
    }
    m_service->deliver(account, message);
}

quint64 ContactLists::nextVersion(const QString& account, EngineList list)
{
    // Call this after the list has changed and once for each message, as every call advances the
    // version.
    m_service->noteChange();
    return m_service->listVersions().advance(account, list);
}

ContactLists::Items* ContactLists::contacts(const QString& account, EngineList list)
{
    // Creates the lists of an account that has none yet. The pointer returned leads into
    // m_accounts, so it must be used before another account is added there.
    Lists& lists = m_accounts[account];
    switch (list) {
    case EngineList::AddressBook:
        return &lists.addressBook;
    case EngineList::ContactInfo:
        return &lists.contactInfo;
    case EngineList::Followups:
        return &lists.followups;
    default:
        return nullptr;
    }
}

// Makes two accounts friends without a request. Neither roster is tested for room, and an entry
// already there is replaced and moves back to the default group.
void ContactLists::addMutualContacts(const QString& account, const QString& contact)
{
    setRosterItem(account, contact, bothState, friendsGroup);
    setRosterItem(contact, account, bothState, friendsGroup);
    m_service->renewPresence(account, contact);
}

void ContactLists::setRosterItem(const QString& account, const QString& contact, int state, const QString& group)
{
    const QJsonObject item = rosterEntry(contact, state, group);
    m_accounts[account].roster.insert(contact, item);
    // The entry is stored first because publishRosterEntry() reads it from the roster. The account
    // is told last, when the lists and the published copy agree.
    stamp(account, EngineList::Roster, contact);
    publishRosterEntry(account, contact);
    sendRosterChange(account, item);
}

void ContactLists::removeRosterItem(const QString& account, const QString& contact)
{
    // The old entry is taken out whole, so the message still has its group. If there was none, the
    // lines below fill an empty object with enough to say which contact is gone.
    QJsonObject item = m_accounts[account].roster.take(contact);
    stamp(account, EngineList::Roster, contact);
    item.insert(QStringLiteral("jid"), contact);
    item.insert(QStringLiteral("subscriptionState"), removedState);
    item.insert(QStringLiteral("pending"), false);
    publishRosterEntry(account, contact);
    sendRosterChange(account, item);
}

// The account is the one that received the request, and from is the asker. Callers make sure that
// the request exists, since the message gets its JID from the stored one. The asker hears nothing
// from here; its side is up to the caller.
void ContactLists::removeRequest(const QString& account, const QString& from, int answer)
{
    QJsonObject request = m_accounts[account].requests.take(from);
    // The answer is written only into the copy that is sent, as the request has already left the
    // list.
    request.insert(QStringLiteral("subscriptionType"), answer);
    QJsonObject message = changeMessage(protocol::subscriptionChanged, EngineList::Roster,
                                 nextVersion(account, EngineList::Roster));
    message.insert(protocol::item, request);
    m_service->deliver(account, message);
}

void ContactLists::sendRosterChange(const QString& account, const QJsonObject& item)
{
    // Each call takes a version of its own, so an update that moves three contacts sends three
    // messages with three versions.
    QJsonObject message = changeMessage(protocol::rosterItemChanged, EngineList::Roster,
                                 nextVersion(account, EngineList::Roster));
    message.insert(protocol::item, item);
    m_service->deliver(account, message);
}

} // namespace nuvv::sim

// Contact lists of the engine wrapper: the roster with its favourites, the pending
// contact requests, the address book, the contact infos, the follow-ups and the privacy
// items (blocked contacts), mirrored from the engine's lists and changes.

#include "talk/talk.h"

#include "talk/engineconversions.h"
#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "util/logging.h"

#include <QDebug>
#include <QJsonObject>
#include <QReadLocker>
#include <QUuid>

#include "nuvv/iaddressbookitem.h"
#include "nuvv/ifollowup.h"
#include "nuvv/ilist.h"
#include "nuvv/iprivacylistitem.h"
#include "nuvv/irosteritem.h"
#include "nuvv/isubscription.h"
#include "nuvv/iobjectfactory.h"
#include "nuvv/italk.h"

namespace talk {

namespace {

// The keyOf overloads let cacheOf pick the key by record type, so a new cached record type needs
// its own overload. Roster, request and privacy records are filed by JID.
QString keyOf(const RosterItem& item)
{
    return item.jid();
}

QString keyOf(const Subscription& subscription)
{
    return subscription.jid();
}

QString keyOf(const PrivacyItem& item)
{
    return item.jid();
}

// Contacts are filed by their id, which is not always a JID: updateAddressBookItem gives a new
// entry a UUID. A lookup by JID finds a contact only where the two are equal.
QString keyOf(const ContactInfo& contact)
{
    return contact.id();
}

// Tells showContact which of a list's three signals to emit after the cache has changed.
enum class ContactChange { Added, Updated, Removed };

// A contact as the service sends it back, under `id`: its fields without a value are left out.
ContactInfo asSentBack(const ContactInfo& sent, const QString& id)
{
    ContactInfo contact(id);
    // Latest first within a code: added from the last, each code's fields keep their order.
    const QList<Field> fields = sent.fields();
    for (auto field = fields.crbegin(); field != fields.crend(); ++field) {
        // Dropping fields without a value matters beyond tidiness: when no field is left, change()
        // takes the contact for a removed one.
        if (!field->value().isEmpty())
            contact.addField(*field);
    }
    return contact;
}

ContactInfo asSentBack(const ContactInfo& sent)
{
    return asSentBack(sent, sent.id());
}

// A contact without fields stands for a removed one.
ContactChange change(QHash<QString, ContactInfo>& cache, const ContactInfo& contact)
{
    // Removing an id that was never cached does nothing, yet still reports Removed, so the removal
    // signal goes out all the same.
    if (contact.isEmpty()) {
        cache.remove(contact.id());
        return ContactChange::Removed;
    }
    // Must be read before the insert, after which every id would count as known.
    const bool known = cache.contains(contact.id());
    cache.insert(contact.id(), contact);
    return known ? ContactChange::Updated : ContactChange::Added;
}

// Builds a cache from an engine list, one record per item in list order; a later
// item of the same key replaces the earlier. An absent list gives an empty cache.
template<class Record, class EngineItem>
QHash<QString, Record> cacheOf(const nuvv::IList* list)
{
    QHash<QString, Record> cache;
    const int count = list ? list->count() : 0;
    for (int i = 0; i < count; ++i) {
        const Record record(nuvv::listItem<EngineItem>(list, i));
        cache.insert(keyOf(record), record);
    }
    return cache;
}

} // namespace

// An unknown JID gives a default-constructed item, not an error; callers that must tell the
// difference use isInRoster. The returned copy stays valid after the lock is released.
RosterItem Talk::rosterItem(const QString& jid) const
{
    QReadLocker locker(&m_cacheLock);
    return m_roster.value(jid);
}

QHash<QString, RosterItem> Talk::rosterItems() const
{
    QReadLocker locker(&m_cacheLock);
    return m_roster;
}

bool Talk::isInRoster(const QString& jid) const
{
    QReadLocker locker(&m_cacheLock);
    return m_roster.contains(jid);
}

bool Talk::isFavorite(const QString& jid) const
{
    QReadLocker locker(&m_cacheLock);
    // One lookup under one lock answers both questions, so the entry cannot vanish between finding
    // it and reading its group. A JID outside the roster is not a favourite.
    const auto it = m_roster.constFind(jid);
    return it != m_roster.constEnd() && it->group() == RosterItem::Favorites;
}

Subscription Talk::subscription(const QString& jid) const
{
    // Takes no lock, and the handlers in this file write m_subscriptions without one too. It
    // therefore has to be read on the thread that changes it, unlike the roster or address book
    // getters.
    return m_subscriptions.value(jid);
}

QHash<QString, Subscription> Talk::subscriptions() const
{
    return m_subscriptions;
}

bool Talk::hasSubscription(const QString& jid) const
{
    return m_subscriptions.contains(jid);
}

quint64 Talk::subscriptionsCount() const
{
    return quint64(m_subscriptions.size());
}

QHash<QString, ContactInfo> Talk::addressBook() const
{
    QReadLocker locker(&m_cacheLock);
    return m_addressBook;
}

ContactInfo Talk::addressBookItem(const QString& jid) const
{
    QReadLocker locker(&m_cacheLock);
    return m_addressBook.value(jid);
}

bool Talk::isInAddressBook(const QString& jid) const
{
    QReadLocker locker(&m_cacheLock);
    return m_addressBook.contains(jid);
}

// A phone number JID is enough by itself, even with a null talk. Any other JID needs a talk, must
// not be a service JID and must be a key of the address book.
bool isPaidCallOnly(const Talk* talk, const QString& jid)
{
    if (isPhoneNumberJid(jid))
        return true;
    return talk && !isServiceJid(jid) && talk->isInAddressBook(jid);
}

ContactInfo Talk::contactInfo(const QString& jid) const
{
    QReadLocker locker(&m_cacheLock);
    return m_contactInfos.value(jid);
}

QHash<QString, ContactInfo> Talk::contactInfos() const
{
    QReadLocker locker(&m_cacheLock);
    return m_contactInfos;
}

bool Talk::hasContactInfo(const QString& jid) const
{
    QReadLocker locker(&m_cacheLock);
    return m_contactInfos.contains(jid);
}

bool Talk::isFollowup(const QString& jid) const
{
    // m_followups is read and written here without m_cacheLock, so this and followupCount belong
    // on the thread that handles the engine's changes.
    return m_followups.contains(jid);
}

quint64 Talk::followupCount() const
{
    return quint64(m_followups.size());
}

bool Talk::isBlocked(const QString& jid) const
{
    // Read without m_cacheLock, unlike privacyItems(), so it belongs on the thread that writes the
    // caches. A JID without an entry is judged by the action of a default PrivacyItem, so that
    // default must not be Blocked.
    return m_privacyItems.value(jid).action() == PrivacyItem::Blocked;
}

QHash<QString, PrivacyItem> Talk::privacyItems() const
{
    QReadLocker locker(&m_cacheLock);
    return m_privacyItems;
}

void Talk::setFavorite(const QString& jid, bool favorite)
{
    // The item carries just the JID and the group. showListChange copies only the group onto the
    // cached entry, so the entry's other values survive on screen. Taking a favourite out puts it
    // into Friends, whatever group it had before.
    RosterItem item(jid);
    item.setGroup(favorite ? RosterItem::Favorites : RosterItem::Friends);
    updateRosterItem(item);
}

void Talk::removeContact(const QString& jid)
{
    // Checked here as well as in makeListChange, because otherwise the private session would be
    // ended for a removal that is then not made.
    if (!isLoggedInOrOffline())
        return;
    endPrivateSessionOf(jid);
    RosterItem item(jid);
    item.setSubscriptionState(removedSubscriptionState);
    updateRosterItem(item);
}

void Talk::sendSubscription(const Subscription& subscription)
{
    // Requests are not shown ahead of the answer: showListChange passes over them, and
    // m_subscriptions changes only through onRosterReceived and onSubscriptionChanged.
    makeListChange(UnconfirmedListChanges::List::Requests, subscription.jid(), subscription.toJson());
}

// A new entry gets its id now, so that the service files it once however often it is sent.
bool Talk::updateAddressBookItem(const ContactInfo& contact)
{
    // An existing entry goes out with its empty fields, since those clear the service's values.
    // The result says whether the change was accepted for sending, not whether the service took
    // it.
    if (!contact.id().isEmpty())
        return makeListChange(UnconfirmedListChanges::List::AddressBook, contact.id(), contact.toJson(), &contact);
    // A new entry has nothing to clear on the service, so its empty fields are dropped before it
    // is stored and sent. The id made here is also the key under which the change waits.
    const ContactInfo entry = asSentBack(contact, QUuid::createUuid().toString(QUuid::WithoutBraces));
    return makeListChange(UnconfirmedListChanges::List::AddressBook, entry.id(), entry.toJson(), &entry);
}

void Talk::updateContactInfo(const ContactInfo& contact)
{
    makeListChange(UnconfirmedListChanges::List::ContactInfo, contact.id(), contact.toJson(), &contact);
}

// A follow-up is a contact whose name field holds its JID; an empty name takes it out.
void Talk::setFollowup(const QString& jid, bool add)
{
    ContactInfo followup(jid);
    // For a removal the empty name is dropped by asSentBack, the contact is left without fields,
    // and change() takes the JID out of m_followups. showContact then emits followupItemRemoved
    // and the new count.
    followup.setName(add ? jid : QString());
    makeListChange(UnconfirmedListChanges::List::Followups, jid, followup.toJson(), &followup);
}

void Talk::sendContactBlockUpdate(const QString& jid, bool block)
{
    if (!isLoggedInOrOffline())
        return;
    // Only a block ends the private session; an unblock leaves sessions alone. The login check
    // comes first so that no session ends for a change that cannot be made.
    if (block)
        endPrivateSessionOf(jid);
    PrivacyItem item(jid);
    item.setAction(block ? PrivacyItem::Blocked : PrivacyItem::Allowed);
    makeListChange(UnconfirmedListChanges::List::Privacy, jid, item.toJson());
    qCDebug(lcCore) << "Updating contact block state:" << jid << block;
}

void Talk::updateRosterItem(const RosterItem& item)
{
    makeListChange(UnconfirmedListChanges::List::Roster, item.jid(), item.toJson());
}

// Kept until the service answers it, so that a change it never took is sent again, and
// shown at once: also while the connection is lost, when it goes out after the next login.
bool Talk::makeListChange(UnconfirmedListChanges::List list, const QString& key, const QJsonObject& record,
                          const ContactInfo* contact)
{
    if (!isLoggedInOrOffline())
        return false;
    // Stored before it is sent, because sending needs the id that put() gives the change. The
    // engine's answer is matched by that id later.
    const UnconfirmedListChanges::Change change = m_unconfirmedListChanges.put(list, key, record, nextChangeOrder());
    // When no engine object can be made, the change is taken out again and nothing is shown.
    // Otherwise it would keep waiting for an answer to something that was never sent.
    if (!sendListChange(change, contact)) {
        UnconfirmedListChanges::Change unsent;
        m_unconfirmedListChanges.take(list, key, change.id, &unsent);
        return false;
    }
    // Reached while offline too, since sendListChange also succeeds when it only leaves the change
    // waiting. True thus means stored and shown; onListChangeAnswered or onListChangeRefused
    // settles it.
    showListChange(change, contact);
    return true;
}

// False when the record makes no engine object; a change waits while logged out. A
// contact given goes out as it is: its fields without a value clear the service's.
bool Talk::sendListChange(const UnconfirmedListChanges::Change& change, const ContactInfo* contact)
{
    // Without a contact from the caller, the value is rebuilt from the stored record. Roster,
    // privacy and request changes ignore it and rebuild their own record type below.
    const ContactInfo kept = contact ? *contact : UnconfirmedListChanges::recordOf<ContactInfo>(change);
    using List = UnconfirmedListChanges::List;
    nuvv::IObjectFactory* factory = m_engine->factory();
    // Holds the steps common to all lists: check the object, mark the change, call the given ITalk
    // method. The smart pointer is a parameter, so the engine object lives through the call and is
    // released when the lambda ends.
    const auto send = [this, &change](auto engineObject, auto update) {
        if (!engineObject)
            return false;
        if (isLoggedIn()) {
            // Marks the update that follows, so nothing may come between the two calls. The id's
            // UTF-8 bytes are a temporary that lasts only until this statement ends.
            m_engine->markNextListChange(change.id.toUtf8().constData(), change.madeAt);
            (m_engine->*update)(engineObject.get());
        }
        return true;
    };
    switch (change.list) {
    case List::Roster:
        // The engine takes roster and privacy changes as lists, so a single change is wrapped in a
        // list of one. The other four kinds are sent as single objects.
        return send(EnginePtr<nuvv::IList>(toEngineRosterItems(
                        factory, {UnconfirmedListChanges::recordOf<RosterItem>(change)})),
                    &nuvv::ITalk::updateRosterItems);
    case List::Privacy:
        return send(EnginePtr<nuvv::IList>(toEnginePrivacyList(
                        factory, {UnconfirmedListChanges::recordOf<PrivacyItem>(change)})),
                    &nuvv::ITalk::updatePrivacyItems);
    case List::Requests:
        return send(EnginePtr<nuvv::ISubscription>(
                        toEngineSubscription(factory, UnconfirmedListChanges::recordOf<Subscription>(change))),
                    &nuvv::ITalk::sendSubscription);
    case List::AddressBook:
        return send(EnginePtr<nuvv::IAddressBookItem>(
                        toEngineAddressBookItem(factory, kept)),
                    &nuvv::ITalk::updateAddressBookItem);
    case List::ContactInfo:
        return send(EnginePtr<nuvv::IContactInfo>(
                        toEngineContactInfo(factory, kept)),
                    &nuvv::ITalk::updateContactInfo);
    case List::Followups:
        return send(EnginePtr<nuvv::IFollowup>(
                        toEngineFollowup(factory, kept)),
                    &nuvv::ITalk::updateFollowup);
    }
    return false;
}

// A block, an unblock, a removal or a move shows before the service answers; what the
// entry was before is kept until then, to be shown again when the service refuses it.
void Talk::showListChange(const UnconfirmedListChanges::Change& change, const ContactInfo* contact)
{
    using List = UnconfirmedListChanges::List;
    // A null cache means the list does not hold ContactInfo records; privacy and roster changes
    // are handled further down.
    if (QHash<QString, ContactInfo>* cache = contactCache(change.list)) {
        // Shown in the form the service would send back, without empty fields, so that
        // unshowListChange can build the same form again and compare it with the cache.
        const ContactInfo shown = asSentBack(contact ? *contact : UnconfirmedListChanges::recordOf<ContactInfo>(change));
        const auto before = cache->constFind(shown.id());
        // Recorded before showContact changes the cache, which would invalidate the iterator. An
        // empty object means there was no entry, and undoing then removes the contact.
        m_shownBefore.insert(change.id, before == cache->constEnd() ? QJsonObject() : before->toJson());
        showContact(change.list, shown);
        return;
    }
    if (change.list == List::Privacy) {
        const PrivacyItem item = UnconfirmedListChanges::recordOf<PrivacyItem>(change);
        const auto before = m_privacyItems.constFind(item.jid());
        // An empty object again stands for no earlier entry. Blocked contacts are kept in
        // m_privacyItems, while an unblock removes the entry instead of storing an Allowed one.
        m_shownBefore.insert(change.id, before == m_privacyItems.constEnd() ? QJsonObject() : before->toJson());
        writeCaches([&] {
            if (item.action() == PrivacyItem::Blocked)
                m_privacyItems.insert(item.jid(), item);
            else
                m_privacyItems.remove(item.jid());
        });
        emit privacyItemsReceived();
        return;
    }
    if (change.list != List::Roster)
        return;
    const RosterItem item = UnconfirmedListChanges::recordOf<RosterItem>(change);
    const auto old = m_roster.constFind(item.jid());
    // A contact not in the roster has nothing to remove or move, so nothing is shown or
    // remembered. A later refusal then finds no m_shownBefore entry and leaves the roster as it
    // is.
    if (old == m_roster.constEnd())
        return;
    // A copy, because the write below invalidates the iterator, while the signal still needs the
    // earlier values.
    const RosterItem before = *old;
    m_shownBefore.insert(change.id, before.toJson());
    if (item.subscriptionState() == removedSubscriptionState) {
        if (PresenceStore* statuses = m_presenceStore)
            statuses->removeStatus(item.jid());
        writeCaches([this, &item] { m_roster.remove(item.jid()); });
        emit rosterItemRemoved(item);
        return;
    }
    // Starts from the cached entry and takes over only the group. Storing the change's own item
    // would lose the rest, since setFavorite fills in nothing but JID and group.
    RosterItem moved = before;
    moved.setGroup(item.group());
    writeCaches([this, &moved] { m_roster.insert(moved.jid(), moved); });
    emit rosterItemUpdated(before, moved);
}

// Shows the entry as it was before the refused change, unless it changed again since.
void Talk::unshowListChange(const UnconfirmedListChanges::Change& change)
{
    using List = UnconfirmedListChanges::List;
    // No entry means that the change was never shown, as with requests or a roster contact that
    // was not known, so there is nothing to undo.
    const auto shown = m_shownBefore.constFind(change.id);
    if (shown == m_shownBefore.constEnd())
        return;
    // Copied before the erase, which destroys the object the iterator points to.
    const QJsonObject before = *shown;
    m_shownBefore.erase(shown);
    if (const QHash<QString, ContactInfo>* cache = contactCache(change.list)) {
        const ContactInfo shownContact = asSentBack(UnconfirmedListChanges::recordOf<ContactInfo>(change));
        const auto current = cache->constFind(shownContact.id());
        // A shown removal still stands while the id is absent; a shown edit, while the cached JSON
        // is the same. If a change showed the name "Ann" and the service has since sent "Anna",
        // the refusal leaves "Anna" in place.
        const bool stillShown = shownContact.isEmpty()
            ? current == cache->constEnd()
            : current != cache->constEnd() && current->toJson() == shownContact.toJson();
        if (!stillShown)
            return;
        // Without an earlier entry this stays a contact without fields, which showContact treats
        // as a removal. A refused new address book entry therefore disappears with
        // addressBookItemRemoved.
        ContactInfo previous(shownContact.id());
        if (!before.isEmpty())
            previous.fromJson(before);
        showContact(change.list, previous);
        return;
    }
    if (change.list == List::Privacy) {
        const PrivacyItem item = UnconfirmedListChanges::recordOf<PrivacyItem>(change);
        // If the blocked state no longer matches what this change showed, something newer has
        // replaced it and is left alone. A refused block, for example, is not undone once the
        // contact is unblocked.
        if (isBlocked(item.jid()) != (item.action() == PrivacyItem::Blocked))
            return;
        PrivacyItem previous;
        previous.fromJson(before);
        writeCaches([&] {
            if (before.isEmpty())
                m_privacyItems.remove(item.jid());
            else
                m_privacyItems.insert(item.jid(), previous);
        });
        emit privacyItemsReceived();
        return;
    }
    const RosterItem item = UnconfirmedListChanges::recordOf<RosterItem>(change);
    RosterItem previous;
    previous.fromJson(before);
    const auto current = m_roster.constFind(item.jid());
    // A refused removal brings the contact back only while it is still absent; if it has returned
    // in the meantime, the newer entry stays. Listeners saw it removed, so they are told of an
    // addition.
    if (item.subscriptionState() == removedSubscriptionState) {
        if (current != m_roster.constEnd())
            return;
        writeCaches([this, &previous] { m_roster.insert(previous.jid(), previous); });
        emit rosterItemAdded(previous);
        return;
    }
    // A refused move is undone only while the contact is still in the group that the move gave it.
    // A contact gone from the roster is not brought back here.
    if (current == m_roster.constEnd() || current->group() != item.group())
        return;
    const RosterItem moved = *current;
    writeCaches([this, &previous] { m_roster.insert(previous.jid(), previous); });
    emit rosterItemUpdated(moved, previous);
}

void Talk::onListChangeAnswered(const char* changeId)
{
    // Once the change is answered, the earlier state is no longer needed and what was shown simply
    // stays. Removing an id that has no entry does nothing.
    m_shownBefore.remove(fromEngineText(changeId));
    m_unconfirmedListChanges.answer(fromEngineText(changeId));
    settleGroupChange(fromEngineText(changeId));
}

// A refusal of a change this client no longer waits for (another device's, or one
// answered since) says nothing. What the refused change showed goes.
void Talk::onListChangeRefused(nuvv::NUVV_LIST_CHANGE change, const char* key, const char* reason,
                               const char* changeId)
{
    using List = UnconfirmedListChanges::List;
    // Only a placeholder: each known kind sets the list below, and an unknown kind returns before
    // it is used.
    List list = List::Roster;
    switch (change) {
    case nuvv::NUVV_LIST_CHANGE_ROSTER:
        list = List::Roster;
        break;
    case nuvv::NUVV_LIST_CHANGE_SUBSCRIPTION:
        list = List::Requests;
        break;
    case nuvv::NUVV_LIST_CHANGE_PRIVACY:
        list = List::Privacy;
        break;
    case nuvv::NUVV_LIST_CHANGE_ADDRESS_BOOK:
        list = List::AddressBook;
        break;
    case nuvv::NUVV_LIST_CHANGE_CONTACT_INFO:
        list = List::ContactInfo;
        break;
    case nuvv::NUVV_LIST_CHANGE_FOLLOWUP:
        list = List::Followups;
        break;
    default:
        return;
    }
    UnconfirmedListChanges::Change refused;
    // The list, key and change id together have to name a waiting change. Taking it out also means
    // that it no longer waits for an answer.
    if (!m_unconfirmedListChanges.take(list, fromEngineText(key), fromEngineText(changeId), &refused))
        return;
    qCWarning(lcCore) << "The service did not take a contact change of" << refused.key << "as"
                      << fromEngineText(reason);
    // Undone before the signal, so that whoever handles the refusal already finds the earlier
    // entry in the caches.
    unshowListChange(refused);
    emit listChangeRefused(refused, fromEngineText(reason));
}

// A contact that goes away takes its private session with it.
void Talk::endPrivateSessionOf(const QString& jid)
{
    if (!m_privateSessions.contains(jid))
        return;
    stopInactivityTimer(jid);
    endPrivateSession(jid);
}

void Talk::onRosterReceived(const nuvv::IList* roster, const nuvv::IList*, const nuvv::IList* subscriptions,
                            uint64_t version)
{
    // Full lists and single changes share one version per list. When takeVersion declines, neither
    // the caches nor the listeners are touched.
    if (!takeVersion(m_rosterVersion, version))
        return;
    // Converted before writeCaches, so the write itself is a single assignment. The whole roster
    // is replaced, and contacts missing from the new list are gone.
    const QHash<QString, RosterItem> received = cacheOf<RosterItem, nuvv::IRosterItem>(roster);
    writeCaches([this, &received] { m_roster = received; });
    m_subscriptions = cacheOf<Subscription, nuvv::ISubscription>(subscriptions);
    emit rosterReceived();
    emit subscriptionsCountChanged(subscriptionsCount());
    // Version 0 means the address book has not come yet. If it came first, onAddressBookReceived
    // saw a roster version of 0 and stayed silent, so its signal goes out from here.
    if (m_addressBookVersion != 0)
        emit addressBookReceived();
}

// The address book of a login counts once its roster is known too, whichever of the
// two comes second.
void Talk::onAddressBookReceived(const nuvv::IList* list, uint64_t version)
{
    if (!takeVersion(m_addressBookVersion, version))
        return;
    // A null list clears the address book, as cacheOf returns an empty cache for it.
    writeCaches([this, list] { m_addressBook = cacheOf<ContactInfo, nuvv::IAddressBookItem>(list); });
    if (m_rosterVersion != 0)
        emit addressBookReceived();
}

void Talk::onContactInfoListReceived(const nuvv::IList* list, uint64_t version)
{
    if (!takeVersion(m_contactInfoVersion, version))
        return;
    writeCaches([this, list] { m_contactInfos = cacheOf<ContactInfo, nuvv::IContactInfo>(list); });
    emit contactInfoReceived();
}

void Talk::onPrivacyListReceived(const nuvv::IList* list, uint64_t version)
{
    if (!takeVersion(m_privacyVersion, version))
        return;
    writeCaches([&] { m_privacyItems = cacheOf<PrivacyItem, nuvv::IPrivacyListItem>(list); });
    emit privacyItemsReceived();
}

// An absent list changes nothing, not even the version. An allowed contact leaves the
// list and is asked to be a contact again.
void Talk::onPrivacyListChanged(const nuvv::IList* list, uint64_t version)
{
    // Compared by hand so that the version is recorded only when there is a list to apply.
    if (m_privacyVersion == version || !list)
        return;
    m_privacyVersion = version;
    for (int i = 0; i < list->count(); ++i) {
        const PrivacyItem item(nuvv::listItem<nuvv::IPrivacyListItem>(list, i));
        if (item.action() == PrivacyItem::Allowed) {
            // Asked again only while logged in, though makeListChange would also keep the request
            // for later when offline. The block is lifted in the cache either way.
            if (isLoggedIn())
                sendSubscription(Subscription(item.jid(), pendingRequestType, SubscriptionPrivate::defaultMessage()));
            writeCaches([&] { m_privacyItems.remove(item.jid()); });
        } else {
            writeCaches([&] { m_privacyItems.insert(item.jid(), item); });
        }
    }
    // Sent once after the whole list, even when it is empty, so listeners read the final state
    // instead of each step.
    emit privacyItemsReceived();
}

void Talk::onFollowupsReceived(const nuvv::IList* list, uint64_t version)
{
    if (!takeVersion(m_followupsVersion, version))
        return;
    // Replaces the whole list. The signal carries the items in the engine's order, repeats
    // included, while the hash keeps one per id, so the count can be lower than the number of
    // items sent.
    m_followups.clear();
    QList<ContactInfo> followups;
    const int count = list ? list->count() : 0;
    for (int i = 0; i < count; ++i) {
        const ContactInfo followup(nuvv::listItem<nuvv::IFollowup>(list, i));
        m_followups.insert(followup.id(), followup);
        followups.append(followup);
    }
    emit followupReceived(followups);
    emit followupCountChanged(followupCount());
}

void Talk::onAddressBookItemChanged(const nuvv::IAddressBookItem* item, uint64_t version)
{
    const ContactInfo contact(item);
    if (!takeVersion(m_addressBookVersion, version))
        return;
    // A contact that arrives without fields is a removal, so the engine needs no separate call for
    // deleted entries.
    showContact(UnconfirmedListChanges::List::AddressBook, contact);
}

void Talk::onContactInfoChanged(const nuvv::IContactInfo* engineContact, uint64_t version)
{
    const ContactInfo contact(engineContact);
    if (!takeVersion(m_contactInfoVersion, version))
        return;
    showContact(UnconfirmedListChanges::List::ContactInfo, contact);
}

void Talk::onFollowupChanged(const nuvv::IFollowup* engineFollowup, uint64_t version)
{
    const ContactInfo followup(engineFollowup);
    if (!takeVersion(m_followupsVersion, version))
        return;
    showContact(UnconfirmedListChanges::List::Followups, followup);
}

QHash<QString, ContactInfo>* Talk::contactCache(UnconfirmedListChanges::List list)
{
    using List = UnconfirmedListChanges::List;
    // Null for the roster, requests and privacy items. showListChange and unshowListChange use
    // that to choose their path, so a new list of contacts has to be added here and in
    // showContact.
    switch (list) {
    case List::AddressBook:
        return &m_addressBook;
    case List::ContactInfo:
        return &m_contactInfos;
    case List::Followups:
        return &m_followups;
    default:
        return nullptr;
    }
}

// Files a contact of one of the contact lists, from the service or made here, and tells
// who shows that list.
void Talk::showContact(UnconfirmedListChanges::List list, const ContactInfo& contact)
{
    using List = UnconfirmedListChanges::List;
    ContactChange changed = ContactChange::Updated;
    // m_followups is read without m_cacheLock, so it is changed directly; the other two caches go
    // through writeCaches. The lambda has to finish before writeCaches returns, because its result
    // is used right after.
    if (list == List::Followups)
        changed = change(m_followups, contact);
    else
        writeCaches([&] { changed = change(*contactCache(list), contact); });
    // Each list tells its added, updated and removed entries apart.
    const auto tell = [this, changed](auto added, auto updated, auto removed, const auto& what) {
        // The conditional needs all three signals of a list to have the same type. That is why
        // contact info signals all carry the id, while the other two lists pass the whole contact.
        const auto signal = changed == ContactChange::Added ? added
            : changed == ContactChange::Updated             ? updated
                                                            : removed;
        (this->*signal)(what);
    };
    switch (list) {
    case List::AddressBook:
        tell(&Talk::addressBookItemAdded, &Talk::addressBookItemUpdated, &Talk::addressBookItemRemoved, contact);
        break;
    case List::ContactInfo:
        tell(&Talk::contactInfoAdded, &Talk::contactInfoUpdated, &Talk::contactInfoRemoved, contact.id());
        break;
    case List::Followups:
        tell(&Talk::followupItemAdded, &Talk::followupItemUpdated, &Talk::followupItemRemoved, contact);
        // Also sent after an update, when the number has not changed.
        emit followupCountChanged(followupCount());
        break;
    default:
        break;
    }
}

// Roster changes carry the roster's new version; they are never dropped as repeats.
void Talk::onRosterItemChanged(const nuvv::IRosterItem* engineItem, uint64_t version)
{
    m_rosterVersion = version;
    const RosterItem item(engineItem);
    // Presence is shared only while both sides are subscribed.
    if (item.subscriptionState() != mutualSubscriptionState) {
        // Done before the removal check, so a removed contact loses its status here as well.
        if (PresenceStore* statuses = m_presenceStore)
            statuses->removeStatus(item.jid());
    }
    if (item.subscriptionState() == removedSubscriptionState) {
        writeCaches([this, &item] { m_roster.remove(item.jid()); });
        emit rosterItemRemoved(item);
        return;
    }
    // Read before the insert replaces it. An unknown contact gives a default item whose JID does
    // not match the new one, and that is how an addition is told from an update.
    const RosterItem old = m_roster.value(item.jid());
    writeCaches([this, &item] { m_roster.insert(item.jid(), item); });
    if (old.jid() == item.jid())
        emit rosterItemUpdated(old, item);
    else
        emit rosterItemAdded(item);
}

void Talk::onSubscriptionChanged(const nuvv::ISubscription* engineSubscription, uint64_t version)
{
    // Requests arrive together with the roster in onRosterReceived and so share its version.
    m_rosterVersion = version;
    const Subscription subscription(engineSubscription);
    // Any type other than a pending request takes the entry out, whether the request was accepted,
    // declined or withdrawn. The removal and count signals go out even if no entry was cached.
    if (subscription.subscriptionType() == pendingRequestType) {
        m_subscriptions.insert(subscription.jid(), subscription);
        emit subscriptionItemAdded(subscription);
    } else {
        m_subscriptions.remove(subscription.jid());
        emit subscriptionItemRemoved(subscription);
    }
    emit subscriptionsCountChanged(subscriptionsCount());
}

} // namespace talk

// Contact lists of the engine wrapper: the roster with its favourites, the pending
// contact requests, the address book, the contact infos, the follow-ups and the privacy
// items (blocked contacts), mirrored from the engine's lists and changes.

#include "talk/talk.h"

#include "talk/engineconversions.h"
#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "util/apppath.h"
#include "util/logging.h"

#include <QDebug>
#include <QDir>
#include <QReadLocker>

#include "nuvv/iaddressbookitem.h"
#include "nuvv/ifollowup.h"
#include "nuvv/ilist.h"
#include "nuvv/iprivacylistitem.h"
#include "nuvv/irosteritem.h"
#include "nuvv/isubscription.h"
#include "nuvv/italk.h"

namespace talk {

namespace {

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

QString keyOf(const ContactInfo& contact)
{
    return contact.id();
}

enum class ContactChange { Added, Updated, Removed };

// A contact without fields stands for a removed one.
ContactChange change(QHash<QString, ContactInfo>& cache, const ContactInfo& contact)
{
    if (contact.isEmpty()) {
        cache.remove(contact.id());
        return ContactChange::Removed;
    }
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
    const auto it = m_roster.constFind(jid);
    return it != m_roster.constEnd() && it->group() == RosterItem::Favorites;
}

Subscription Talk::subscription(const QString& jid) const
{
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
    return m_followups.contains(jid);
}

quint64 Talk::followupCount() const
{
    return quint64(m_followups.size());
}

bool Talk::isBlocked(const QString& jid) const
{
    return m_privacyItems.value(jid).action() == PrivacyItem::Blocked;
}

QHash<QString, PrivacyItem> Talk::privacyItems() const
{
    QReadLocker locker(&m_cacheLock);
    return m_privacyItems;
}

void Talk::setFavorite(const QString& jid, bool favorite)
{
    RosterItem item(jid);
    item.setGroup(favorite ? RosterItem::Favorites : RosterItem::Friends);
    updateRosterItem(item);
}

void Talk::removeContact(const QString& jid)
{
    if (!isLoggedIn())
        return;
    endPrivateSessionOf(jid);
    RosterItem item(jid);
    item.setSubscriptionState(removedSubscriptionState);
    updateRosterItem(item);
}

void Talk::sendSubscription(const Subscription& subscription)
{
    if (!isLoggedIn())
        return;
    const EnginePtr<nuvv::ISubscription> engineSubscription(toEngineSubscription(m_engine->factory(), subscription));
    if (!engineSubscription)
        return;
    m_unconfirmedListChanges.putSubscription(subscription);
    m_engine->sendSubscription(engineSubscription.get());
}

bool Talk::updateAddressBookItem(const ContactInfo& contact)
{
    if (!isLoggedIn())
        return false;
    const EnginePtr<nuvv::IAddressBookItem> item(toEngineAddressBookItem(m_engine->factory(), contact));
    if (!item)
        return false;
    m_unconfirmedListChanges.putContact(UnconfirmedListChanges::List::AddressBook, contact);
    m_engine->updateAddressBookItem(item.get());
    return true;
}

void Talk::updateContactInfo(const ContactInfo& contact)
{
    if (!isLoggedIn())
        return;
    const EnginePtr<nuvv::IContactInfo> info(toEngineContactInfo(m_engine->factory(), contact));
    if (!info)
        return;
    m_unconfirmedListChanges.putContact(UnconfirmedListChanges::List::ContactInfo, contact);
    m_engine->updateContactInfo(info.get());
}

// A follow-up is a contact whose name field holds its JID; an empty name takes it out.
void Talk::setFollowup(const QString& jid, bool add)
{
    if (!isLoggedIn())
        return;
    ContactInfo followup(jid);
    followup.setName(add ? jid : QString());
    sendFollowup(followup);
}

void Talk::sendFollowup(const ContactInfo& followup)
{
    const EnginePtr<nuvv::IFollowup> item(toEngineFollowup(m_engine->factory(), followup));
    if (!item)
        return;
    m_unconfirmedListChanges.putContact(UnconfirmedListChanges::List::Followups, followup);
    m_engine->updateFollowup(item.get());
}

void Talk::sendContactBlockUpdate(const QString& jid, bool block)
{
    if (!isLoggedIn())
        return;
    if (block)
        endPrivateSessionOf(jid);
    PrivacyItem item(jid);
    item.setAction(block ? PrivacyItem::Blocked : PrivacyItem::Allowed);
    updatePrivacyItem(item);
    qCDebug(lcCore) << "Updating contact block state:" << jid << block;
}

// Kept until the service's change comes back, so that a change it never took is sent again.
void Talk::updateRosterItem(const RosterItem& item)
{
    if (!isLoggedIn())
        return;
    const EnginePtr<nuvv::IList> items(toEngineRosterItems(m_engine->factory(), {item}));
    if (!items)
        return;
    m_unconfirmedListChanges.putRosterItem(item);
    m_engine->updateRosterItems(items.get());
}

void Talk::updatePrivacyItem(const PrivacyItem& item)
{
    const EnginePtr<nuvv::IList> items(toEnginePrivacyList(m_engine->factory(), {item}));
    if (!items)
        return;
    m_unconfirmedListChanges.putPrivacyItem(item);
    m_engine->updatePrivacyItems(items.get());
}

// In the order they were made, from the account's own file: those an ended client left
// there go out too.
void Talk::resendUnconfirmedListChanges()
{
    const QString account = jidNode(ownJid());
    if (!account.isEmpty())
        m_unconfirmedListChanges.open(
            QDir(Util::appPath(Util::DataRoot)).filePath(account + QLatin1String(".listchanges")));
    using List = UnconfirmedListChanges::List;
    const QList<UnconfirmedListChanges::Change> changes = m_unconfirmedListChanges.changes();
    if (!changes.isEmpty())
        qCDebug(lcCore) << "Sending again" << changes.size() << "contact changes the service did not confirm";
    for (const UnconfirmedListChanges::Change& change : changes) {
        switch (change.list) {
        case List::Roster:
            updateRosterItem(UnconfirmedListChanges::recordOf<RosterItem>(change));
            break;
        case List::Privacy:
            updatePrivacyItem(UnconfirmedListChanges::recordOf<PrivacyItem>(change));
            break;
        case List::Requests:
            sendSubscription(UnconfirmedListChanges::recordOf<Subscription>(change));
            break;
        case List::AddressBook:
            updateAddressBookItem(UnconfirmedListChanges::recordOf<ContactInfo>(change));
            break;
        case List::ContactInfo:
            updateContactInfo(UnconfirmedListChanges::recordOf<ContactInfo>(change));
            break;
        case List::Followups:
            sendFollowup(UnconfirmedListChanges::recordOf<ContactInfo>(change));
            break;
        }
    }
}

// A refusal of a change this client no longer waits for (another device's, or one
// confirmed since) says nothing.
void Talk::onListChangeRefused(nuvv::NUVV_LIST_CHANGE change, const char* key, const char* reason)
{
    using List = UnconfirmedListChanges::List;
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
    if (!m_unconfirmedListChanges.take(list, fromEngineText(key), &refused))
        return;
    qCWarning(lcCore) << "The service did not take a contact change of" << refused.key << "as"
                      << fromEngineText(reason);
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
    if (!takeVersion(m_rosterVersion, version))
        return;
    const QHash<QString, RosterItem> received = cacheOf<RosterItem, nuvv::IRosterItem>(roster);
    writeCaches([this, &received] { m_roster = received; });
    m_subscriptions = cacheOf<Subscription, nuvv::ISubscription>(subscriptions);
    // A request the service already holds, or one to a friend, gets no change of its own.
    for (const RosterItem& item : received)
        m_unconfirmedListChanges.confirmRosterItem(item);
    emit rosterReceived();
    emit subscriptionsCountChanged(subscriptionsCount());
    if (m_addressBookVersion != 0)
        emit addressBookReceived();
}

// The address book of a login counts once its roster is known too, whichever of the
// two comes second.
void Talk::onAddressBookReceived(const nuvv::IList* list, uint64_t version)
{
    if (!takeVersion(m_addressBookVersion, version))
        return;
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
    if (m_privacyVersion == version || !list)
        return;
    m_privacyVersion = version;
    for (int i = 0; i < list->count(); ++i) {
        const PrivacyItem item(nuvv::listItem<nuvv::IPrivacyListItem>(list, i));
        m_unconfirmedListChanges.confirmPrivacyItem(item);
        if (item.action() == PrivacyItem::Allowed) {
            if (isLoggedIn())
                sendSubscription(Subscription(item.jid(), pendingRequestType, SubscriptionPrivate::defaultMessage()));
            writeCaches([&] { m_privacyItems.remove(item.jid()); });
        } else {
            writeCaches([&] { m_privacyItems.insert(item.jid(), item); });
        }
    }
    emit privacyItemsReceived();
}

void Talk::onFollowupsReceived(const nuvv::IList* list, uint64_t version)
{
    if (!takeVersion(m_followupsVersion, version))
        return;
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
    m_unconfirmedListChanges.confirmContact(UnconfirmedListChanges::List::AddressBook, contact);
    if (!takeVersion(m_addressBookVersion, version))
        return;
    ContactChange changed = ContactChange::Updated;
    writeCaches([&] { changed = change(m_addressBook, contact); });
    switch (changed) {
    case ContactChange::Added:
        emit addressBookItemAdded(contact);
        break;
    case ContactChange::Updated:
        emit addressBookItemUpdated(contact);
        break;
    case ContactChange::Removed:
        emit addressBookItemRemoved(contact);
        break;
    }
}

void Talk::onContactInfoChanged(const nuvv::IContactInfo* engineContact, uint64_t version)
{
    const ContactInfo contact(engineContact);
    m_unconfirmedListChanges.confirmContact(UnconfirmedListChanges::List::ContactInfo, contact);
    if (!takeVersion(m_contactInfoVersion, version))
        return;
    ContactChange changed = ContactChange::Updated;
    writeCaches([&] { changed = change(m_contactInfos, contact); });
    switch (changed) {
    case ContactChange::Added:
        emit contactInfoAdded(contact.id());
        break;
    case ContactChange::Updated:
        emit contactInfoUpdated(contact.id());
        break;
    case ContactChange::Removed:
        emit contactInfoRemoved(contact.id());
        break;
    }
}

void Talk::onFollowupChanged(const nuvv::IFollowup* engineFollowup, uint64_t version)
{
    const ContactInfo followup(engineFollowup);
    m_unconfirmedListChanges.confirmContact(UnconfirmedListChanges::List::Followups, followup);
    if (!takeVersion(m_followupsVersion, version))
        return;
    switch (change(m_followups, followup)) {
    case ContactChange::Added:
        emit followupItemAdded(followup);
        break;
    case ContactChange::Updated:
        emit followupItemUpdated(followup);
        break;
    case ContactChange::Removed:
        emit followupItemRemoved(followup);
        break;
    }
    emit followupCountChanged(followupCount());
}

// Roster changes carry the roster's new version; they are never dropped as repeats.
void Talk::onRosterItemChanged(const nuvv::IRosterItem* engineItem, uint64_t version)
{
    m_rosterVersion = version;
    const RosterItem item(engineItem);
    m_unconfirmedListChanges.confirmRosterItem(item);
    // Presence is shared only while both sides are subscribed.
    if (item.subscriptionState() != mutualSubscriptionState) {
        if (PresenceStore* statuses = m_presenceStore)
            statuses->removeStatus(item.jid());
    }
    if (item.subscriptionState() == removedSubscriptionState) {
        writeCaches([this, &item] { m_roster.remove(item.jid()); });
        emit rosterItemRemoved(item);
        return;
    }
    const RosterItem old = m_roster.value(item.jid());
    writeCaches([this, &item] { m_roster.insert(item.jid(), item); });
    if (old.jid() == item.jid())
        emit rosterItemUpdated(old, item);
    else
        emit rosterItemAdded(item);
}

void Talk::onSubscriptionChanged(const nuvv::ISubscription* engineSubscription, uint64_t version)
{
    m_rosterVersion = version;
    const Subscription subscription(engineSubscription);
    m_unconfirmedListChanges.confirmSubscription(subscription);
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

// Contact lists of the engine wrapper: the roster with its favourites and the pending
// contact requests, mirrored from the engine's lists and changes.

#include "talk/talk.h"

#include "talk/engineconversions.h"
#include "util/logging.h"

#include "nuvv/ilist.h"
#include "nuvv/irosteritem.h"
#include "nuvv/isubscription.h"
#include "nuvv/italk.h"

namespace talk {

namespace {

// Roster subscription state of a removed contact; subscription type of a pending
// request.
constexpr int removedSubscriptionState = 4;
constexpr int pendingRequestType = 1;

// Builds a cache from an engine list, one record per item in list order; a later
// item of the same key replaces the earlier. An absent list gives an empty cache.
template<class Record, class EngineItem>
QHash<QString, Record> cacheOf(const nuvv::IList* list)
{
    QHash<QString, Record> cache;
    const int count = list ? list->count() : 0;
    for (int i = 0; i < count; ++i) {
        const Record record(nuvv::listItem<EngineItem>(list, i));
        cache.insert(record.jid(), record);
    }
    return cache;
}

} // namespace

RosterItem Talk::rosterItem(const QString& jid) const
{
    return m_roster.value(jid);
}

QHash<QString, RosterItem> Talk::rosterItems() const
{
    return m_roster;
}

bool Talk::isInRoster(const QString& jid) const
{
    return m_roster.contains(jid);
}

bool Talk::isFavorite(const QString& jid) const
{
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
    if (engineSubscription)
        m_engine->sendSubscription(engineSubscription.get());
}

void Talk::updateRosterItem(const RosterItem& item)
{
    if (!isLoggedIn())
        return;
    const EnginePtr<nuvv::IList> items(toEngineRosterItems(m_engine->factory(), {item}));
    if (items)
        m_engine->updateRosterItems(items.get());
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
    m_roster = cacheOf<RosterItem, nuvv::IRosterItem>(roster);
    m_subscriptions = cacheOf<Subscription, nuvv::ISubscription>(subscriptions);
    emit rosterReceived();
    emit subscriptionsCountChanged(subscriptionsCount());
    if (m_addressBookVersion != 0)
        emit addressBookReceived();
}

// The address book of a login counts once its roster is known too, whichever of the
// two comes second.
void Talk::onAddressBookReceived(const nuvv::IList*, uint64_t version)
{
    if (!takeVersion(m_addressBookVersion, version))
        return;
    if (m_rosterVersion != 0)
        emit addressBookReceived();
}

// Roster changes carry the roster's new version; they are never dropped as repeats.
void Talk::onRosterItemChanged(const nuvv::IRosterItem* engineItem, uint64_t version)
{
    m_rosterVersion = version;
    const RosterItem item(engineItem);
    if (item.subscriptionState() == removedSubscriptionState) {
        m_roster.remove(item.jid());
        emit rosterItemRemoved(item);
        return;
    }
    const RosterItem old = m_roster.value(item.jid());
    m_roster.insert(item.jid(), item);
    if (old.jid() == item.jid())
        emit rosterItemUpdated(old, item);
    else
        emit rosterItemAdded(item);
}

void Talk::onSubscriptionChanged(const nuvv::ISubscription* engineSubscription, uint64_t version)
{
    m_rosterVersion = version;
    const Subscription subscription(engineSubscription);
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

/*
 * Implements the copy-on-write record of a roster entry, filled from a JID, from the engine or
 * from JSON. In both the engine and the JSON form the group is a text, which groupName() and
 * groupFromName() translate. Reading that text back also needs the entry's JID, so the JID has to
 * be set before the group. The setters detach from other copies only when the value changes.
 */
#include "talk/rosteritem.h"

#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/irosteritem.h"

namespace talk {

namespace {

using talk::json::jidKey;
const QLatin1String groupKey("group");
const QLatin1String subscriptionStateKey("subscriptionState");
const QLatin1String pendingKey("pending");
using talk::json::timestampKey;
constexpr int noSubscription = 0;
constexpr int bothSubscription = 3;

class RosterItemPrivate : public SharedDataPrivate
{
public:
    explicit RosterItemPrivate(const QString& jid)
        : SharedDataPrivate(RosterItemRecord)
        , jid(jid)
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        SharedDataPrivate::fromJson(json);
        jid = json::toString(json.value(jidKey));
        // The JID read on the line above takes part in choosing the group, so these two lines must
        // keep their order.
        group = RosterItem::groupFromName(json::toString(json.value(groupKey)), jid);
        subscriptionState = json::toInt(json.value(subscriptionStateKey));
        pending = json::toBool(json.value(pendingKey));
        timestamp = json::toUtcDateTime(json.value(timestampKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = SharedDataPrivate::toJson();
        json.insert(jidKey, jid);
        // A group number without a name, such as 7, is written as empty text and comes back as
        // Friends or SavedGroups, depending on the JID.
        json.insert(groupKey, RosterItem::groupName(group));
        json.insert(subscriptionStateKey, subscriptionState);
        json.insert(pendingKey, pending);
        json.insert(timestampKey, json::fromDateTime(timestamp));
        return json;
    }

    SharedDataPrivate* clone() const override { return new RosterItemPrivate(*this); }

    QString jid;
    RosterItem::Group group = RosterItem::Friends;
    int subscriptionState = 0;
    bool pending = false;
    QDateTime timestamp;
};

} // namespace

RosterItem::RosterItem(const QString& jid)
    : SharedData(new RosterItemPrivate(jid))
{
}

// Delegating to the default constructor allocates the private part first, so a null item leaves an
// empty JID, the Friends group and subscription state 0.
RosterItem::RosterItem(const nuvv::IRosterItem* item)
    : RosterItem()
{
    if (!item)
        return;
    auto* d = static_cast<RosterItemPrivate*>(d_ptr);
    d->jid = bareJid(item->jid());
    // Uses the bare JID stored just before, not the engine's JID object.
    d->group = groupFromName(fromEngineText(item->group()), d->jid);
    d->subscriptionState = item->subscriptionState();
    d->pending = item->pending();
    d->timestamp = fromEngineDateTime(item->timestamp());
}

QString RosterItem::jid() const { return d_func<RosterItemPrivate>()->jid; }
RosterItem::Group RosterItem::group() const { return d_func<RosterItemPrivate>()->group; }
void RosterItem::setGroup(Group group) { setField(&RosterItemPrivate::group, group); }
int RosterItem::subscriptionState() const { return d_func<RosterItemPrivate>()->subscriptionState; }
void RosterItem::setSubscriptionState(int state)
{
    setField(&RosterItemPrivate::subscriptionState, state);
}
bool RosterItem::isPending() const { return d_func<RosterItemPrivate>()->pending; }
// Not the opposite of isFriend(): states such as 1 (asked) and 4 (removed) make both answers
// false.
bool RosterItem::isNotFriend() const { return subscriptionState() == noSubscription; }
bool RosterItem::isFriend() const { return subscriptionState() == bothSubscription; }
QDateTime RosterItem::timestamp() const { return d_func<RosterItemPrivate>()->timestamp; }

QString RosterItem::groupName(Group group)
{
    switch (group) {
    case Favorites:
        return QStringLiteral("Favorites");
    case Friends:
        return QStringLiteral("Friends");
    case SavedGroups:
        return QStringLiteral("Saved groups");
    }
    // Reached for numbers outside the three names, which the enum's fixed int type allows.
    return QString();
}

RosterItem::Group RosterItem::groupFromName(const QString& name, const QString& jid)
{
    // Only "Favorites" is recognised by name. With a conference JID, the text "Friends" still
    // gives SavedGroups; with an ordinary JID, "Saved groups" gives Friends.
    if (name.compare(groupName(Favorites), Qt::CaseInsensitive) == 0)
        return Favorites;
    return isConferenceJid(jid) ? SavedGroups : Friends;
}

} // namespace talk

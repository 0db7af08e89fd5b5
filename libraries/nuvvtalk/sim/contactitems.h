#pragma once

#include "nuvv/ilist.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace nuvv {
class IAddressBookItem;
class IContactInfo;
class IFollowup;
class IPrivacyListItem;
class IRosterItem;
class ISubscription;
} // namespace nuvv

namespace nuvv::sim {

class AddressBookItem;
class PrivacyListItem;
class RosterItem;
class Subscription;
template<class Interface>
class ContactInfoOf;

// Contact-list items as they travel between the session half and the service half:
// roster {"jid", "group", "subscriptionState", "pending"}, request {"jid",
// "subscriptionType", "message", "timestamp"}, privacy {"jid", "action"}, contact
// {"id", "fields": [{"id", "name", "value", "type", "code"}]}. A contact's id is its
// JID text, or the address-book id. Null objects give empty objects.
namespace contactitems {

QJsonObject fromRosterItem(const IRosterItem* item);
QJsonObject fromSubscription(const ISubscription* subscription);
QJsonObject fromPrivacyItem(const IPrivacyListItem* item);
QJsonObject fromContactInfo(const IContactInfo* contact);
QJsonObject fromFollowup(const IFollowup* followup);
QJsonObject fromAddressBookItem(const IAddressBookItem* item);
// The items of an engine list, each through `from`; an absent list gives none.
template<class Interface>
QJsonArray fromList(const IList* list, QJsonObject (*from)(const Interface*))
{
    QJsonArray items;
    const int count = list ? list->count() : 0;
    for (int i = 0; i < count; ++i)
        items.append(from(listItem<Interface>(list, i)));
    return items;
}

std::unique_ptr<RosterItem> toRosterItem(const QJsonObject& json);
std::unique_ptr<Subscription> toSubscription(const QJsonObject& json);
std::unique_ptr<PrivacyListItem> toPrivacyItem(const QJsonObject& json);
// For contact infos and follow-ups.
template<class Interface>
std::unique_ptr<ContactInfoOf<Interface>> toContactInfo(const QJsonObject& json);
std::unique_ptr<AddressBookItem> toAddressBookItem(const QJsonObject& json);

} // namespace contactitems

} // namespace nuvv::sim

// The session's contact-list changes and the lists and changes the service sends back.

#include "nuvv/iaddressbookitem.h"
#include "nuvv/icontactinfo.h"
#include "nuvv/ifollowup.h"
#include "nuvv/iprivacylistitem.h"
#include "nuvv/irosteritem.h"
#include "nuvv/isubscription.h"

#include "sim/addressbookitem.h"
#include "sim/contactinfo.h"
#include "sim/contactitems.h"
#include "sim/list.h"
#include "sim/logging.h"
#include "sim/privacylistitem.h"
#include "sim/protocol.h"
#include "sim/rosteritem.h"
#include "sim/session.h"
#include "sim/subscription.h"

#include <utility>

namespace nuvv::sim {

namespace {

using namespace contactitems;

// Engine objects of a list message's items of one kind, owned by the list.
template<class Make>
void appendItems(List& list, const QJsonArray& items, Make make)
{
    // release() passes ownership from the smart pointer to the list. A value that is not an object
    // reaches make as an empty one.
    for (const QJsonValue& value : items)
        list.append(make(value.toObject()).release());
}

} // namespace

// The change's id and moment go with it, or with nothing else when it is not sent.
void Session::sendContactListChange(QLatin1String op, const QJsonObject& fields)
{
    const QJsonObject mark = std::exchange(m_nextListChange, {});
    if (m_state != LoggedIn)
        return;
    // A copy, since the caller's fields are const. Without a mark the loop below adds nothing, and
    // the message carries neither changeId nor madeAt.
    QJsonObject message = fields;
    for (auto it = mark.begin(); it != mark.end(); ++it)
        message.insert(it.key(), it.value());
    // Inserted last, so it replaces any op among the fields.
    message.insert(protocol::op, op);
    send(message);
}

// Appends to the list without clearing it, in the order of the JSON array.
void Session::fillList(List& list, EngineList kind, const QJsonArray& items)
{
    switch (kind) {
    case EngineList::Roster:
        appendItems(list, items, toRosterItem);
        break;
    case EngineList::PrivacyLists:
        appendItems(list, items, toPrivacyItem);
        break;
    case EngineList::AddressBook:
        appendItems(list, items, toAddressBookItem);
        break;
    case EngineList::ContactInfo:
        appendItems(list, items, toContactInfo<IContactInfo>);
        break;
    case EngineList::Followups:
        appendItems(list, items, toContactInfo<IFollowup>);
        break;
    // No objects are made for rooms, so the list stays as it was given.
    case EngineList::Rooms:
        break;
    }
}

void Session::fillRequests(List& list, const QJsonArray& items)
{
    appendItems(list, items, toSubscription);
}

// Turns a change reported by the service into the matching signal. The objects passed along live
// only until the signal returns, so a slot must copy what it wants to keep.
void Session::handleContactListChange(const QJsonObject& message)
{
    if (m_state != LoggedIn)
        return;
    const QString op = message.value(protocol::op).toString();
    // Sent as text because a JSON number is a double and would round a version such as
    // 9007199254740993. Missing or unreadable text gives 0.
    const uint64_t version = message.value(protocol::version).toString().toULongLong();
    const QJsonObject item = message.value(protocol::item).toObject();
    if (op == protocol::rosterItemChanged) {
        rosterItemChanged(toRosterItem(item).get(), version);
    } else if (op == protocol::subscriptionChanged) {
        subscriptionChanged(toSubscription(item).get(), version);
    } else if (op == protocol::privacyListChanged) {
        // Privacy lists arrive as a set under items, unlike the single item of the other changes.
        List items;
        fillList(items, EngineList::PrivacyLists, message.value(protocol::items).toArray());
        privacyListChanged(&items, version);
    } else if (op == protocol::listChangeRefused) {
        const int change = message.value(protocol::change).toInt(-1);
        // Checked before the cast below, which would accept any number as a NUVV_LIST_CHANGE.
        if (change < NUVV_LIST_CHANGE_ROSTER || change > NUVV_LIST_CHANGE_FOLLOWUP)
            return;
        const QString reason = message.value(protocol::reason).toString();
        qCWarning(lcEngine) << "The service did not take a contact-list change of"
                            << message.value(protocol::id).toString() << "as" << reason;
        listChangeRefused(NUVV_LIST_CHANGE(change), message.value(protocol::id).toString().toUtf8().constData(),
                          reason.toUtf8().constData(), message.value(protocol::changeId).toString().toUtf8().constData());
    } else if (op == protocol::listChangeAnswered) {
        // changeId is the one the client gave to markNextListChange, which lets it match the
        // answer to its change.
        listChangeAnswered(message.value(protocol::changeId).toString().toUtf8().constData());
    } else if (op == protocol::contactChanged) {
        // Roster and privacy list changes have ops of their own above, so only three kinds are
        // expected here. A missing kind becomes -1 and falls to the default.
        switch (EngineList(message.value(protocol::listKind).toInt(-1))) {
        case EngineList::AddressBook:
            addressBookItemChanged(toAddressBookItem(item).get(), version);
            break;
        case EngineList::ContactInfo:
            contactInfoChanged(toContactInfo<IContactInfo>(item).get(), version);
            break;
        case EngineList::Followups:
            followupChanged(toContactInfo<IFollowup>(item).get(), version);
            break;
        default:
            break;
        }
    }
}

} // namespace nuvv::sim

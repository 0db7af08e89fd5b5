/*
 * Builds engine objects from the program's value records. Each exported function asks the factory
 * for a new object, fills it from the record with text converted to UTF-8, and returns a raw
 * pointer. A null factory gives a null result in each of them, so a caller must be ready for that.
 * Larger objects reuse the JID and field conversions, and the contact-like ones share addFields(),
 * which sends a contact's fields in list order.
 */
#include "talk/engineconversions.h"

#include "talk/contactinfo.h"
#include "talk/device.h"
#include "talk/enginetext.h"
#include "talk/field.h"
#include "talk/participant.h"
#include "talk/privacyitem.h"
#include "talk/rosteritem.h"
#include "talk/status.h"
#include "talk/subscription.h"

#include "nuvv/iaddressbookitem.h"
#include "nuvv/icontactinfo.h"
#include "nuvv/idatetime.h"
#include "nuvv/idevice.h"
#include "nuvv/ifield.h"
#include "nuvv/ifollowup.h"
#include "nuvv/ijid.h"
#include "nuvv/ilist.h"
#include "nuvv/iobjectfactory.h"
#include "nuvv/iparticipant.h"
#include "nuvv/iprivacylistitem.h"
#include "nuvv/iproxy.h"
#include "nuvv/irosteritem.h"
#include "nuvv/istatus.h"
#include "nuvv/isubscription.h"

#include <QNetworkProxy>

#include <algorithm>

namespace talk {

namespace {

constexpr quint8 httpProxyType = 1;
constexpr quint8 socks5ProxyType = 2;
constexpr quint8 noProxyType = 3;

// Only SOCKS5 and HTTP have a number of their own here. The other Qt types, such as DefaultProxy
// and HttpCachingProxy, come out as 3, just like NoProxy.
quint8 engineProxyType(QNetworkProxy::ProxyType type)
{
    switch (type) {
    case QNetworkProxy::Socks5Proxy:
        return socks5ProxyType;
    case QNetworkProxy::HttpProxy:
        return httpProxyType;
    default:
        return noProxyType;
    }
}

// The engine's priority of the client's own presence.
constexpr int ownPresencePriority = 1;

// Compares the same five values that toEngineField() sends, so two fields equal here give the
// engine identical data.
bool sameField(const Field& a, const Field& b)
{
    return a.id() == b.id() && a.fieldType() == b.fieldType() && a.fieldCode() == b.fieldCode() && a.name() == b.name()
        && a.value() == b.value();
}

// The temporary EnginePtr lives until the end of the statement, so the engine field exists for the
// whole addField() call. Fields are added in list order, which toEngineAddressBookItem() relies on
// to put its chosen phone first.
template<class Target>
void addFields(nuvv::IObjectFactory* factory, Target* target, const QList<Field>& fields)
{
    for (const Field& field : fields)
        target->addField(EnginePtr<nuvv::IField>(toEngineField(factory, field)).get());
}

// One body serves contact info and follow-ups, as it needs only setJid() and addField() of the
// target. The target is used unchecked: both callers create it after testing the factory.
template<class Target>
Target* toEngineContact(nuvv::IObjectFactory* factory, Target* target, const ContactInfo& contact)
{
    const EnginePtr<nuvv::IJid> jid(toEngineJid(factory, contact.id()));
    target->setJid(jid.get());
    addFields(factory, target, contact.fields());
    return target;
}

} // namespace

nuvv::IJid* toEngineJid(nuvv::IObjectFactory* factory, const QString& jid)
{
    return factory ? factory->createJid(cleanUtf8(jid).constData()) : nullptr;
}

nuvv::IDateTime* toEngineDateTime(nuvv::IObjectFactory* factory, const QDateTime& time)
{
    if (!factory || !time.isValid())
        return nullptr;
    // Whole seconds rounded down, so that the millisecond part is never negative.
    const qint64 msecs = time.toMSecsSinceEpoch();
    // For example, 1500 ms gives 1 s and 500 ms. For -1500 ms, (1500 + 999) / 1000 is 2, so the
    // result is -2 s and 500 ms; plain division would give -1 s and -500 ms. An exact -2000 ms
    // stays -2 s and 0 ms.
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    return factory->createDateTime(seconds, int(msecs - seconds * 1000));
}

// An empty participant list still gives an engine list, with nothing in it; toEngineRosterItems()
// returns a null pointer in that case.
nuvv::IList* toEngineParticipants(nuvv::IObjectFactory* factory, const QList<Participant>& participants)
{
    if (!factory)
        return nullptr;
    nuvv::IList* list = factory->createParticipantList();
    for (const Participant& participant : participants)
        list->append(factory->createParticipant(toEngineJid(factory, participant.id())));
    return list;
}

nuvv::IList* toEngineRosterItems(nuvv::IObjectFactory* factory, const QList<RosterItem>& items)
{
    if (!factory || items.isEmpty())
        return nullptr;
    nuvv::IList* list = factory->createRosterItemList(0);
    for (const RosterItem& item : items) {
        nuvv::IRosterItem* engineItem = factory->createRosterItem();
        EnginePtr<nuvv::IJid> jid(toEngineJid(factory, item.jid()));
        engineItem->setJid(jid.get());
        // The group travels as its name, not its number, so a group outside the three named ones
        // is sent as empty text.
        engineItem->setGroup(cleanUtf8(RosterItem::groupName(item.group())).constData());
        engineItem->setSubscriptionState(item.subscriptionState());
        jid.reset();
        list->append(engineItem);
    }
    return list;
}

nuvv::ISubscription* toEngineSubscription(nuvv::IObjectFactory* factory, const Subscription& subscription)
{
    if (!factory)
        return nullptr;
    nuvv::ISubscription* engineSubscription = factory->createSubscription();
    engineSubscription->setSubscriptionType(subscription.subscriptionType());
    const EnginePtr<nuvv::IJid> jid(toEngineJid(factory, subscription.jid()));
    engineSubscription->setJid(jid.get());
    engineSubscription->setMessage(cleanUtf8(subscription.message()).constData());
    return engineSubscription;
}

nuvv::IList* toEnginePrivacyList(nuvv::IObjectFactory* factory, const QList<PrivacyItem>& items)
{
    if (!factory)
        return nullptr;
    nuvv::IList* list = factory->createPrivacyList(0);
    for (const PrivacyItem& item : items) {
        nuvv::IPrivacyListItem* engineItem = factory->createPrivacyListItem();
        engineItem->setJid(cleanUtf8(item.jid()).constData());
        engineItem->setAction(item.action());
        list->append(engineItem);
    }
    return list;
}

nuvv::IStatus* toEngineStatus(nuvv::IObjectFactory* factory, const Status& status)
{
    if (!factory)
        return nullptr;
    nuvv::IStatus* engineStatus = factory->createStatus();
    engineStatus->setPresence(status.presence(), ownPresencePriority);
    engineStatus->setMessage(cleanUtf8(status.message()).constData());
    // The mask is this client's constant, not status.capabilities(), so only the presence and the
    // message are taken from the record.
    engineStatus->setCapabilities(Status::localCapabilityMask);
    return engineStatus;
}

nuvv::IField* toEngineField(nuvv::IObjectFactory* factory, const Field& field)
{
    if (!factory)
        return nullptr;
    nuvv::IField* engineField = factory->createField();
    // An empty id is not passed on, which leaves the new engine field with the id it was created
    // with.
    if (!field.id().isEmpty())
        engineField->setId(cleanUtf8(field.id()).constData());
    engineField->setName(plainUtf8(field.name()).constData());
    engineField->setValue(cleanUtf8(field.value()).constData());
    engineField->setType(field.fieldType());
    engineField->setCode(field.fieldCode());
    return engineField;
}

nuvv::IContactInfo* toEngineContactInfo(nuvv::IObjectFactory* factory, const ContactInfo& contact)
{
    return factory ? toEngineContact(factory, factory->createContactInfo(), contact) : nullptr;
}

nuvv::IFollowup* toEngineFollowup(nuvv::IObjectFactory* factory, const ContactInfo& contact)
{
    return factory ? toEngineContact(factory, factory->createFollowup(), contact) : nullptr;
}

nuvv::IAddressBookItem* toEngineAddressBookItem(nuvv::IObjectFactory* factory, const ContactInfo& contact)
{
    if (!factory)
        return nullptr;
    nuvv::IAddressBookItem* item = factory->createAddressBookItem();
    if (!contact.id().isEmpty())
        item->setId(plainUtf8(contact.id()).constData());
    QList<Field> fields = contact.fields();
    // Moves the first phone field to the front and keeps the order of the rest: an e-mail, a home
    // phone and a mobile phone go out as home phone, e-mail, mobile phone.
    const auto phone = std::find_if(fields.cbegin(), fields.cend(),
                                    [](const Field& field) { return Field::isPhoneCode(field.fieldCode()); });
    // When the first match carries NoCode the order is left alone; the search does not go on to a
    // later phone.
    if (phone != fields.cend() && phone->fieldCode() != Field::NoCode) {
        // Taken by value because the non-const begin() may detach the list and erase() shifts its
        // elements, after which the iterator can no longer be relied on.
        const Field primary = *phone;
        // This stops at the phone found above: an equal field has the same code, so an earlier one
        // would have been the first match already.
        fields.erase(std::find_if(fields.begin(), fields.end(),
                                  [&primary](const Field& field) { return sameField(field, primary); }));
        fields.prepend(primary);
    }
    addFields(factory, item, fields);
    return item;
}

nuvv::IProxy* toEngineProxy(nuvv::IObjectFactory* factory, const QNetworkProxy& proxy)
{
    if (!factory)
        return nullptr;
    nuvv::IProxy* engineProxy = factory->createProxy();
    engineProxy->setType(engineProxyType(proxy.type()));
    engineProxy->setHost(plainUtf8(proxy.hostName()).constData());
    engineProxy->setUser(plainUtf8(proxy.user()).constData());
    engineProxy->setPassword(plainUtf8(proxy.password()).constData());
    engineProxy->setPort(proxy.port());
    return engineProxy;
}

nuvv::IDevice* toEngineDevice(nuvv::IObjectFactory* factory, const Device& device)
{
    // A null device is answered like a missing factory, so the caller cannot tell the two apart
    // from the result.
    if (!factory || device.isNull())
        return nullptr;
    return factory->createDevice(cleanUtf8(device.id()).constData(), cleanUtf8(device.name()).constData());
}

nuvv::IList* toEngineJidList(nuvv::IObjectFactory* factory, const QStringList& jids)
{
    if (!factory)
        return nullptr;
    nuvv::IList* list = factory->createJidList(0);
    // Order and duplicates are kept: each string becomes one engine JID in the list.
    for (const QString& jid : jids)
        list->append(toEngineJid(factory, jid));
    return list;
}

} // namespace talk

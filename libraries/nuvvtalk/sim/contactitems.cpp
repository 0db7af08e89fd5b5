/*
 * Turns contact-list objects into JSON and builds them again from JSON. The from functions read
 * through the engine interfaces and give an empty object for null; the to functions make a new
 * object owned by the caller. Both directions share the helpers at the top, which keep an absent
 * text apart from an empty one: it leaves as JSON null, and setText passes over anything that is
 * not a string. Numbers and flags that are missing come back as 0 or false.
 */
#include "sim/contactitems.h"

#include "sim/addressbookitem.h"
#include "sim/contactinfo.h"
#include "sim/privacylistitem.h"
#include "sim/rosteritem.h"
#include "sim/subscription.h"

namespace nuvv::sim::contactitems {

namespace {

QJsonValue textValue(const char* text)
{
    // An empty text stays a string and only a null pointer becomes JSON null, which setText then
    // skips on the way back.
    return text ? QJsonValue(QString::fromUtf8(text)) : QJsonValue();
}

QJsonValue jidValue(const IJid* jid)
{
    // An invalid JID is written like a missing one, so the reader cannot tell the two apart.
    return jid && jid->isValid() ? QJsonValue(QString::fromUtf8(jid->full())) : QJsonValue();
}

QByteArray utf8(const QJsonObject& json, QLatin1String key)
{
    return json.value(key).toString().toUtf8();
}

// Sets a text only when the JSON has it, so that absent texts stay null.
template<class Setter>
void setText(const QJsonObject& json, QLatin1String key, Setter setter)
{
    // The bytes are a temporary that lives only until the setter returns, and a text of "" is
    // still set.
    if (json.value(key).isString())
        setter(utf8(json, key).constData());
}

template<class Item>
QJsonArray fieldsOf(const Item* item)
{
    QJsonArray fields;
    // The item holds the position of this walk, so nothing in the loop may start another walk over
    // the same item.
    for (const IField* field = item->firstField(); field; field = item->nextField()) {
        fields.append(QJsonObject{{QStringLiteral("id"), textValue(field->id())},
                                  {QStringLiteral("name"), textValue(field->name())},
                                  {QStringLiteral("value"), textValue(field->value())},
                                  {QStringLiteral("type"), field->type()},
                                  {QStringLiteral("code"), field->code()}});
    }
    return fields;
}

template<class Item>
void addFields(Item& item, const QJsonObject& json)
{
    for (const QJsonValue& value : json.value(QLatin1String("fields")).toArray()) {
        const QJsonObject fieldJson = value.toObject();
        // A fresh Field each round keeps a text that one entry lacks from being left over from the
        // entry before.
        Field field;
        setText(fieldJson, QLatin1String("id"), [&](const char* text) { field.setId(text); });
        setText(fieldJson, QLatin1String("name"), [&](const char* text) { field.setName(text); });
        setText(fieldJson, QLatin1String("value"), [&](const char* text) { field.setValue(text); });
        field.setType(fieldJson.value(QLatin1String("type")).toInt());
        field.setCode(fieldJson.value(QLatin1String("code")).toInt());
        item.addField(&field);
    }
}

QDateTime timeOf(const IDateTime* time)
{
    if (!time || !time->isValid())
        return QDateTime();
    // Milliseconds are added to the scaled seconds: 1700000000 s and 250 ms give 1700000000250.
    return QDateTime::fromMSecsSinceEpoch(time->seconds() * 1000 + time->milliseconds(), Qt::UTC);
}

} // namespace

QJsonObject fromRosterItem(const IRosterItem* item)
{
    if (!item)
        return QJsonObject();
    return {{QStringLiteral("jid"), jidValue(item->jid())},
            {QStringLiteral("group"), textValue(item->group())},
            {QStringLiteral("subscriptionState"), item->subscriptionState()},
            {QStringLiteral("pending"), item->pending()}};
}

QJsonObject fromSubscription(const ISubscription* subscription)
{
    if (!subscription)
        return QJsonObject();
    QJsonObject json{{QStringLiteral("jid"), jidValue(subscription->jid())},
                     {QStringLiteral("subscriptionType"), subscription->subscriptionType()},
                     {QStringLiteral("message"), textValue(subscription->message())}};
    const QDateTime time = timeOf(subscription->timestamp());
    // An invalid time leaves the key out altogether, which toSubscription reads as no timestamp to
    // set. A double holds whole milliseconds exactly up to 2^53.
    if (time.isValid())
        json.insert(QStringLiteral("timestamp"), double(time.toMSecsSinceEpoch()));
    return json;
}

QJsonObject fromPrivacyItem(const IPrivacyListItem* item)
{
    if (!item)
        return QJsonObject();
    return {{QStringLiteral("jid"), textValue(item->jid())}, {QStringLiteral("action"), item->action()}};
}

QJsonObject fromContactInfo(const IContactInfo* contact)
{
    if (!contact)
        return QJsonObject();
    return {{QStringLiteral("id"), jidValue(contact->jid())}, {QStringLiteral("fields"), fieldsOf(contact)}};
}

QJsonObject fromFollowup(const IFollowup* followup)
{
    // A follow-up is passed on as the contact info it derives from, so the null check and the
    // field walk are done there.
    return fromContactInfo(followup);
}

QJsonObject fromAddressBookItem(const IAddressBookItem* item)
{
    if (!item)
        return QJsonObject();
    return {{QStringLiteral("id"), textValue(item->id())}, {QStringLiteral("fields"), fieldsOf(item)}};
}

std::unique_ptr<RosterItem> toRosterItem(const QJsonObject& json)
{
    auto item = std::make_unique<RosterItem>();
    item->setJid(jid(json.value(QLatin1String("jid")).toString()).get());
    setText(json, QLatin1String("group"), [&](const char* text) { item->setGroup(text); });
    item->setSubscriptionState(json.value(QLatin1String("subscriptionState")).toInt());
    item->setPending(json.value(QLatin1String("pending")).toBool());
    return item;
}

std::unique_ptr<Subscription> toSubscription(const QJsonObject& json)
{
    auto subscription = std::make_unique<Subscription>();
    subscription->setJid(jid(json.value(QLatin1String("jid")).toString()).get());
    subscription->setSubscriptionType(json.value(QLatin1String("subscriptionType")).toInt());
    setText(json, QLatin1String("message"), [&](const char* text) { subscription->setMessage(text); });
    // The test is for the key alone: a value that is not a number counts as 0, which is the start
    // of 1970.
    if (json.contains(QLatin1String("timestamp"))) {
        const auto when = qint64(json.value(QLatin1String("timestamp")).toDouble());
        subscription->setTimestamp(time(QDateTime::fromMSecsSinceEpoch(when, Qt::UTC)).get());
    }
    return subscription;
}

std::unique_ptr<PrivacyListItem> toPrivacyItem(const QJsonObject& json)
{
    auto item = std::make_unique<PrivacyListItem>();
    setText(json, QLatin1String("jid"), [&](const char* text) { item->setJid(text); });
    item->setAction(json.value(QLatin1String("action")).toInt());
    return item;
}

template<class Interface>
std::unique_ptr<ContactInfoOf<Interface>> toContactInfo(const QJsonObject& json)
{
    auto contact = std::make_unique<ContactInfoOf<Interface>>();
    contact->setJid(jid(json.value(QLatin1String("id")).toString()).get());
    addFields(*contact, json);
    return contact;
}

// The template body is in this source file, so other sources can link only against the forms named
// here; a further interface needs its own line.
template std::unique_ptr<ContactInfo> toContactInfo<IContactInfo>(const QJsonObject&);
template std::unique_ptr<Followup> toContactInfo<IFollowup>(const QJsonObject&);

std::unique_ptr<AddressBookItem> toAddressBookItem(const QJsonObject& json)
{
    auto item = std::make_unique<AddressBookItem>();
    // This id is free text and is not parsed as a JID, unlike the id of a contact info.
    setText(json, QLatin1String("id"), [&](const char* text) { item->setId(text); });
    addFields(*item, json);
    return item;
}

} // namespace nuvv::sim::contactitems

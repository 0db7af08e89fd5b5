/*
 * Carries a contact request between the engine, its JSON form and the callers. The values live in
 * SubscriptionPrivate, and Subscription reads them through the shared-data base. A request from
 * the engine is built as a default one first and then filled in, with its JID shortened and its
 * text bounded.
 */
#include "talk/subscription.h"

#include "talk/enginevalue.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "util/formatting.h"

#include "nuvv/isubscription.h"

namespace talk {

namespace {

using talk::json::jidKey;
using talk::json::messageKey;
using talk::json::timestampKey;
using talk::json::subscriptionTypeKey;

} // namespace

SubscriptionPrivate::SubscriptionPrivate(const QString& jid, int subscriptionType, const QString& message)
    : SharedDataPrivate(SubscriptionRecord)
    , jid(jid)
    , message(message)
    , subscriptionType(subscriptionType)
{
}

QString SubscriptionPrivate::defaultMessage()
{
    // The text is looked up in the translation context SubscriptionPrivate, so renaming the class
    // detaches existing translations.
    return tr("Hi! Please add me to your contact list!");
}

// The JSON form is the record's own four keys, without "type".
void SubscriptionPrivate::fromJson(const QJsonObject& json)
{
    jid = json::toString(json.value(jidKey));
    message = json::toString(json.value(messageKey));
    timestamp = json::toUtcDateTime(json.value(timestampKey));
    subscriptionType = json::toInt(json.value(subscriptionTypeKey));
}

QJsonObject SubscriptionPrivate::toJson() const
{
    return QJsonObject{{jidKey, jid},
                       {messageKey, message},
                       {timestampKey, json::fromDateTime(timestamp)},
                       {subscriptionTypeKey, subscriptionType}};
}

Subscription::Subscription(const QString& jid, int subscriptionType, const QString& message)
    : SharedData(new SubscriptionPrivate(jid, subscriptionType, message))
{
}

Subscription::Subscription(const nuvv::ISubscription* subscription)
    : Subscription()
{
    if (!subscription)
        return;
    // The cast holds because the delegated constructor has just created this private part; nothing
    // shares it yet, so it can be written directly.
    auto* d = static_cast<SubscriptionPrivate*>(d_ptr);
    // Without the resource, requests sent from two devices of one person carry the same JID.
    d->jid = bareJid(subscription->jid());
    // The other side writes this text, so its length is capped before it is kept.
    d->message = Util::boundedText(fromEngineText(subscription->message()), Util::maxPeerTextLength);
    d->timestamp = fromEngineDateTime(subscription->timestamp());
    d->subscriptionType = subscription->subscriptionType();
}

QString Subscription::jid() const { return d_func<SubscriptionPrivate>()->jid; }
QString Subscription::message() const { return d_func<SubscriptionPrivate>()->message; }
QDateTime Subscription::timestamp() const { return d_func<SubscriptionPrivate>()->timestamp; }
int Subscription::subscriptionType() const { return d_func<SubscriptionPrivate>()->subscriptionType; }

} // namespace talk

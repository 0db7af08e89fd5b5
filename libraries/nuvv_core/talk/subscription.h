#pragma once

#include "talk/shareddata.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace nuvv {
class ISubscription;
} // namespace nuvv

namespace talk {

// Types of a contact request that the lists' rules name.
inline constexpr int pendingRequestType = 1;
inline constexpr int refusingRequestType = 4;

// Private part of a contact request; public for the request text that callers send.
class SubscriptionPrivate : public SharedDataPrivate
{
    Q_DECLARE_TR_FUNCTIONS(SubscriptionPrivate)

public:
    SubscriptionPrivate(const QString& jid, int subscriptionType, const QString& message);

    // The text of a request to be added (subscription type 1).
    static QString defaultMessage();

    void fromJson(const QJsonObject& json) override;
    QJsonObject toJson() const override;
    SharedDataPrivate* clone() const override { return new SubscriptionPrivate(*this); }

    QString jid;
    QString message;
    QDateTime timestamp;
    int subscriptionType;
};

// A contact request or its answer. Its JSON form carries no record type.
class Subscription : public SharedData
{
public:
    // The time stays invalid.
    explicit Subscription(const QString& jid = QString(), int subscriptionType = 0, const QString& message = QString());
    // The engine's request; a null pointer gives the defaults.
    explicit Subscription(const nuvv::ISubscription* subscription);

    QString jid() const;
    QString message() const;
    QDateTime timestamp() const;
    int subscriptionType() const;
};

} // namespace talk

Q_DECLARE_METATYPE(talk::Subscription)

/*
 * Carries a friend request as an item with a subscription type, which is 0 until set; describe()
 * adds it to the fields of the base Item.
 */
#pragma once

#include "nuvv/ifriendrequest.h"
#include "sim/item.h"

namespace nuvv::sim {

class FriendRequest : public Item<IFriendRequest>
{
public:
    int subscriptionType() const override { return m_subscriptionType; }
    void setSubscriptionType(int type) { m_subscriptionType = type; }

    QVariantMap describe() const override
    {
        QVariantMap fields = describeItem();
        fields.insert(QStringLiteral("subscriptionType"), m_subscriptionType);
        return fields;
    }

private:
    int m_subscriptionType = 0;
};

} // namespace nuvv::sim

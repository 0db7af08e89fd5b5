/*
 * Adds a single number, the subscription type, to the common event data and carries it through
 * construction, JSON, merging and cloning. The handle offers no setter, so the number changes only
 * by loading or merging.
 */
#include "storage/friendrequestevent.h"

#include "storage/eventprivate.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/ifriendrequest.h"

#include <QCoreApplication>

namespace EventStorage {

namespace {

using talk::json::subscriptionTypeKey;

} // namespace

class FriendRequestEventPrivate : public EventPrivate
{
    Q_DECLARE_TR_FUNCTIONS(FriendRequestEventPrivate)

public:
    // The request may be null: the number is then 0, and engineFields gets the null pointer as it
    // is.
    explicit FriendRequestEventPrivate(const nuvv::IFriendRequest* request = nullptr)
        : EventPrivate(talk::FriendRequestEventRecord, engineFields(request))
        , subscriptionType(request ? request->subscriptionType() : 0)
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        EventPrivate::fromJson(json);
        subscriptionType = talk::json::toInt(json.value(subscriptionTypeKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = EventPrivate::toJson();
        json.insert(subscriptionTypeKey, subscriptionType);
        return json;
    }

    void updateFrom(const talk::SharedData& other) override
    {
        const auto* request = sameTypeAs<FriendRequestEventPrivate>(other);
        if (!request || request == this)
            return;
        // Taken over unconditionally, so an incoming 0 replaces a known number.
        subscriptionType = request->subscriptionType;
        EventPrivate::updateFrom(other);
    }

    talk::SharedDataPrivate* clone() const override { return new FriendRequestEventPrivate(*this); }

    QString displayText() const override
    {
        // One text serves both directions. It names the conversation, not the author, because the
        // author may be the user.
        return fillIn(tr("%0 and you are now friends!"), {isolatedDisplayName(conversationId)});
    }

    // Has no default value, so a new constructor must set it.
    int subscriptionType;
};

FriendRequestEvent::FriendRequestEvent(const nuvv::IFriendRequest* request)
    : Event(new FriendRequestEventPrivate(request))
{
}

FriendRequestEvent::FriendRequestEvent(const Event& event)
    : Event(privateAs<FriendRequestEventPrivate>(event))
{
}

int FriendRequestEvent::subscriptionType() const
{
    return d_func<FriendRequestEventPrivate>()->subscriptionType;
}

} // namespace EventStorage

#pragma once

#include "storage/event.h"

namespace nuvv {
class IFriendRequest;
} // namespace nuvv

namespace EventStorage {

// A contact request that was accepted.
class FriendRequestEvent : public Event
{
public:
    explicit FriendRequestEvent(const nuvv::IFriendRequest* request = nullptr);
    // A view of an event of type 5 (an empty request for another class).
    explicit FriendRequestEvent(const Event& event);

    // The engine's subscription type number, kept unchanged.
    int subscriptionType() const;
};

} // namespace EventStorage

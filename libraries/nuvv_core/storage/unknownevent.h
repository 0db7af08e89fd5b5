#pragma once

#include "storage/event.h"

namespace nuvv {
class IHistoryItem;
} // namespace nuvv

namespace EventStorage {

// An event of a kind this client does not know; it asks the user to upgrade.
class UnknownEvent : public Event
{
public:
    UnknownEvent();
    // Only the id, conversation, author and time of the engine's item.
    explicit UnknownEvent(const nuvv::IHistoryItem* item);
    explicit UnknownEvent(const Event& event);
};

} // namespace EventStorage

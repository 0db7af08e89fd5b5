#pragma once

#include "storage/event.h"

namespace nuvv {
class IHistoryItem;
} // namespace nuvv

namespace EventStorage {

// A new picture of a group.
class ConversationIconChangeEvent : public Event
{
public:
    // Only the id, conversation, author and time of the engine's item.
    explicit ConversationIconChangeEvent(const nuvv::IHistoryItem* item = nullptr);
};

} // namespace EventStorage

#pragma once

#include "storage/event.h"

namespace nuvv {
class IHistoryItem;
} // namespace nuvv

namespace EventStorage {

// A screenshot taken during a private session.
class PrivateScreenshotEvent : public Event
{
public:
    // Only the id, conversation, author and time of the engine's item.
    explicit PrivateScreenshotEvent(const nuvv::IHistoryItem* item = nullptr);
};

} // namespace EventStorage

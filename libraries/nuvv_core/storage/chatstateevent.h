#pragma once

#include "storage/event.h"

namespace nuvv {
class IChatState;
} // namespace nuvv

namespace EventStorage {

// That a participant is typing, has paused, records a voice message or has left.
// Lives only while it travels; never stored.
class ChatStateEvent : public Event
{
public:
    enum State {
        None = 0,
        Active = 1,
        Composing = 2,
        Paused = 3,
        Inactive = 4,
        Gone = 5,
        Recording = 6,
    };

    // The engine's chat state; without one state None.
    explicit ChatStateEvent(const nuvv::IChatState* chatState = nullptr);
    // A view of an event of type 2 (state None for another class).
    explicit ChatStateEvent(const Event& event);

    int state() const;
    void setState(int state);
};

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::ChatStateEvent)

#pragma once

#include "storage/event.h"
#include "talk/participant.h"

#include <QList>

namespace nuvv {
class IConversationChange;
} // namespace nuvv

namespace EventStorage {

// A change of a group's members: participants with an affiliation were added, those
// without one left or were removed.
class ConversationChangeEvent : public Event
{
public:
    explicit ConversationChangeEvent(const nuvv::IConversationChange* change = nullptr);
    // A view of an event of type 3 (an empty change for another class).
    explicit ConversationChangeEvent(const Event& event);

    QList<talk::Participant> participants() const;
    // A list with the same ids in the same order counts as unchanged.
    void setParticipants(const QList<talk::Participant>& participants);
};

} // namespace EventStorage

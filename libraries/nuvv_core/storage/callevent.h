#pragma once

#include "storage/event.h"

namespace nuvv {
class IHistoryItem;
} // namespace nuvv

namespace EventStorage {

// A voice or video call, one-to-one or conference, as the call history and the
// timeline show it.
class CallEvent : public Event
{
public:
    // The engine's hang-up reasons that the description tells apart; any other reason
    // reads as no answer.
    enum HangupReason {
        NotEnded = -1,
        Declined = 1,
        Busy = 2,
        InvalidNumber = 8,
        UnknownReason = 9,
        Forwarded = 11,
        IncompatibleVersion = 13,
    };

    // An empty call event of the signed-in user.
    CallEvent();
    // The id, conversation, author and time of an engine item; nothing call-specific.
    explicit CallEvent(const nuvv::IHistoryItem* item);
    // A view of an event of type 7 (an empty call for an event of another class).
    explicit CallEvent(const Event& event);

    // Milliseconds from start to end.
    qint64 duration() const;
    void setDuration(qint64 duration);
    // For incompatible versions: below 0 the peer's client is outdated, above 0 the user's.
    int capabilityVersion() const;
    void setCapabilityVersion(int capabilityVersion);
    int hangupReason() const;
    void setHangupReason(int hangupReason);
    // Connected at some point.
    bool wasCallInProgress() const;
    void setWasCallInProgress(bool wasCallInProgress);
    // Answered on another device of the user.
    bool wasCallRemotelyAnswered() const;
    void setWasCallRemotelyAnswered(bool wasCallRemotelyAnswered);
    bool isMissed() const;
    void setIsMissed(bool isMissed);
    // Delivered live as a call that runs: it runs now for the user, whatever end an older
    // version told (one who declined joined after all). Never stored.
    bool runsNow() const;
    void setRunsNow(bool runsNow);
};

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::CallEvent)

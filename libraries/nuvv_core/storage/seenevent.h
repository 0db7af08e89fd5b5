#pragma once

#include "storage/event.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

namespace nuvv {
class ISeen;
} // namespace nuvv

namespace EventStorage {

// One participant who has seen a conversation, and when (UTC).
struct SeenInfo
{
    QString jid;
    QDateTime timestamp;

    bool operator==(const SeenInfo& other) const { return jid == other.jid && timestamp == other.timestamp; }
};

// The read receipt of a conversation: who has seen its messages, and when.
class SeenEvent : public Event
{
public:
    // The engine's receipt; without one an empty event with no time.
    explicit SeenEvent(const nuvv::ISeen* seen = nullptr);
    // A view of an event of type 11 (an empty one for another class).
    explicit SeenEvent(const Event& event);

    // In the order received.
    QList<SeenInfo> seenBy() const;
    // The seen row's text for a conversation of `participantCount` participants.
    QString seenText(int participantCount) const;

    // A seen-at time as the seen row shows it: the time alone today, the weekday in the
    // last week, else the date (with the year before this one).
    static QString formatSeenTime(const QDateTime& time, const QLocale& locale = QLocale::system());
};

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::SeenInfo)
Q_DECLARE_METATYPE(EventStorage::SeenEvent)

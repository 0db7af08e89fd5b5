#pragma once

#include "storage/event.h"

#include <QList>
#include <QString>

namespace nuvv {
class IList;
} // namespace nuvv

namespace EventStorage {

class HideMessageEventPrivate;

// Marks messages of a conversation to disappear from its timeline. Never stored or
// shown itself.
class HideMessageEvent : public Event
{
public:
    // A marker for an event already held: its conversation, id and time.
    explicit HideMessageEvent(const Event& event);
    // The engine's hidden messages (IHideMessage entries) of a live item of the
    // conversation.
    HideMessageEvent(const QString& conversationId, const nuvv::IList* hiddenMessages);

    // One base event (not valid) per hidden message, carrying its id, author,
    // conversation and time.
    QList<Event> hiddenEvents() const;

    // A view of an event of type 10 (an empty marker for another class); the
    // constructor from an event makes a new marker instead.
    static HideMessageEvent viewOf(const Event& event);

private:
    explicit HideMessageEvent(HideMessageEventPrivate* d);
};

} // namespace EventStorage

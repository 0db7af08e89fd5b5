/*
 * Builds markers that carry a list of base events, one for each message to hide. The engine list
 * is first reduced to plain field sets, from which markerOf makes both the marker and its entries.
 * A marker made from a held event takes another path: it copies three fields and leaves the list
 * empty.
 */
#include "storage/hidemessageevent.h"

#include "storage/eventprivate.h"
#include "talk/recordtype.h"

#include "nuvv/ihidemessage.h"
#include "nuvv/ilist.h"

namespace EventStorage {

class HideMessageEventPrivate : public EventPrivate
{
public:
    // Takes ready field sets instead of an engine item, because a marker can stand for several
    // items.
    explicit HideMessageEventPrivate(const std::optional<EngineFields>& engine = std::nullopt)
        : EventPrivate(talk::HideMessageEventRecord, engine)
    {
    }

    talk::SharedDataPrivate* clone() const override { return new HideMessageEventPrivate(*this); }

    // No JSON or merge method here covers this list; clone copies it.
    QList<Event> hiddenEvents;
};

namespace {

// The engine entries in order; absent entries are skipped.
QList<EventPrivate::EngineFields> hiddenMessageFields(const nuvv::IList* hiddenMessages)
{
    QList<EventPrivate::EngineFields> entries;
    // A null list counts as empty.
    const int count = hiddenMessages ? hiddenMessages->count() : 0;
    for (int i = 0; i < count; ++i) {
        if (const auto fields = EventPrivate::engineFields(nuvv::listItem<const nuvv::IHideMessage>(hiddenMessages, i)))
            entries.append(*fields);
    }
    return entries;
}

Event hiddenEvent(const EventPrivate::EngineFields& fields)
{
    Event event;
    event.setId(fields.id);
    event.setAuthorId(fields.authorId);
    event.setConversationId(fields.conversationId);
    event.setTimestamp(fields.timestamp);
    return event;
}

HideMessageEventPrivate* markerOf(const QString& conversationId, const nuvv::IList* hiddenMessages)
{
    const QList<EventPrivate::EngineFields> entries = hiddenMessageFields(hiddenMessages);
    // The first entry lends the marker its own identity. For entries A, absent, B the marker
    // starts with the fields of A and the list holds A and B.
    auto* d = new HideMessageEventPrivate(entries.isEmpty() ? std::nullopt : std::make_optional(entries.first()));
    for (const EventPrivate::EngineFields& fields : entries)
        d->hiddenEvents.append(hiddenEvent(fields));
    // Set last so that it replaces the conversation taken from the first entry. The hidden events
    // keep their own.
    d->conversationId = conversationId;
    return d;
}

} // namespace

HideMessageEvent::HideMessageEvent(HideMessageEventPrivate* d)
    : Event(d)
{
}

HideMessageEvent HideMessageEvent::viewOf(const Event& event)
{
    return HideMessageEvent(privateAs<HideMessageEventPrivate>(event));
}

HideMessageEvent::HideMessageEvent(const Event& event)
    : Event(new HideMessageEventPrivate)
{
    // The author is not copied from the event.
    setConversationId(event.conversationId());
    setId(event.id());
    setTimestamp(event.timestamp());
}

HideMessageEvent::HideMessageEvent(const QString& conversationId, const nuvv::IList* hiddenMessages)
    : Event(markerOf(conversationId, hiddenMessages))
{
}

QList<Event> HideMessageEvent::hiddenEvents() const
{
    return d_func<HideMessageEventPrivate>()->hiddenEvents;
}

} // namespace EventStorage

/*
 * Keeps one text of the service as an event: the private class adds the message to the base's
 * fields and carries it through JSON, updates and copies, and the public class reads and sets it.
 */
#include "storage/systemmessageevent.h"

#include "storage/eventprivate.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

namespace EventStorage {

namespace {

using talk::json::messageKey;

} // namespace

// A new field needs its own line in fromJson(), toJson() and updateFrom(); clone() copies it
// without one.
class SystemMessageEventPrivate : public EventPrivate
{
public:
    SystemMessageEventPrivate()
        : EventPrivate(talk::SystemMessageEventRecord)
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        EventPrivate::fromJson(json);
        message = talk::json::toString(json.value(messageKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = EventPrivate::toJson();
        json.insert(messageKey, message);
        return json;
    }

    void updateFrom(const talk::SharedData& other) override
    {
        const auto* system = sameTypeAs<SystemMessageEventPrivate>(other);
        // When the other event does not fit, or is this one, the message and the base's fields
        // both stay as they are.
        if (!system || system == this)
            return;
        message = system->message;
        EventPrivate::updateFrom(other);
    }

    talk::SharedDataPrivate* clone() const override { return new SystemMessageEventPrivate(*this); }

    QString displayText() const override { return message; }

    QString message;
};

SystemMessageEvent::SystemMessageEvent()
    : Event(new SystemMessageEventPrivate)
{
}

SystemMessageEvent::SystemMessageEvent(const Event& event)
    : Event(privateAs<SystemMessageEventPrivate>(event))
{
}

QString SystemMessageEvent::message() const { return d_func<SystemMessageEventPrivate>()->message; }
void SystemMessageEvent::setMessage(const QString& message) { setField(&SystemMessageEventPrivate::message, message); }

} // namespace EventStorage

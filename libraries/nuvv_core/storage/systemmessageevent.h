#pragma once

#include "storage/event.h"

#include <QString>

namespace EventStorage {

// A text of the service, shown as it stands.
class SystemMessageEvent : public Event
{
public:
    SystemMessageEvent();
    // A view of an event of type 33 (an empty text for another class).
    explicit SystemMessageEvent(const Event& event);

    QString message() const;
    void setMessage(const QString& message);
};

} // namespace EventStorage

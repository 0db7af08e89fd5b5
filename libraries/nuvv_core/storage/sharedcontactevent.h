#pragma once

#include "storage/event.h"

#include <QString>

namespace nuvv {
class ISharedContact;
} // namespace nuvv

namespace EventStorage {

// A contact card passed to a conversation.
class SharedContactEvent : public Event
{
public:
    // The engine's shared contact; without one an empty card of the signed-in user.
    explicit SharedContactEvent(const nuvv::ISharedContact* item = nullptr);
    // A view of an event of type 4 (an empty card for an event of another class).
    explicit SharedContactEvent(const Event& event);

    // Bare JID of the shared contact.
    QString contactId() const;
    void setContactId(const QString& contactId);
    // Carried by the stored form only.
    int state() const;
};

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::SharedContactEvent)

#pragma once

#include "storage/event.h"

#include <QString>

namespace nuvv {
class IConversationRename;
} // namespace nuvv

namespace EventStorage {

// A new topic of a group; an empty topic clears it.
class ConversationRenameEvent : public Event
{
public:
    explicit ConversationRenameEvent(const nuvv::IConversationRename* rename = nullptr);
    // A view of an event of type 8 (an empty rename for another class).
    explicit ConversationRenameEvent(const Event& event);

    QString name() const;
    void setName(const QString& name);
};

} // namespace EventStorage

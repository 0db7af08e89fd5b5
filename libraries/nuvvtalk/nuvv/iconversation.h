#pragma once

#include "nuvv/iobject.h"

#include <cstdint>

namespace nuvv {

class IJid;
class IList;
class IHistoryItem;

// A conversation as the conversation list shows it; participants are IParticipant
// items.
class IConversation : public IObject
{
public:
    virtual const IJid* jid() const = 0;
    virtual const char* name() const = 0;
    virtual const IHistoryItem* lastItem() const = 0;
    virtual uint64_t unreadCount() const = 0;
    virtual const IList* participants() const = 0;
};

} // namespace nuvv

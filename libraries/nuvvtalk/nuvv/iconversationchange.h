#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;
class IList;

// A change of a group's members: the conversation and its participants
// (IParticipant items). Made by the factory from a JID and a participant list.
class IConversationChange : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IJid* conversation() const = 0;
    virtual const IJid* author() const = 0;
    virtual const IDateTime* time() const = 0;
    virtual const IList* participants() const = 0;
    virtual void release() = 0;
};

} // namespace nuvv

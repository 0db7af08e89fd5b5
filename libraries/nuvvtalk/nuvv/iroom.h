#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IList;
class IDateTime;

// A group room of the room list; participants are IParticipant items.
class IRoom : public IObject
{
public:
    virtual const IJid* jid() const = 0;
    virtual const char* name() const = 0;
    virtual const IList* participants() const = 0;
    virtual const IDateTime* lastModified() const = 0;
};

} // namespace nuvv

#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;

// A member of a conversation or room; affiliation 1 marks the owner.
class IParticipant : public IObject
{
public:
    virtual const IJid* jid() const = 0;
    virtual int affiliation() const = 0;
    virtual void release() = 0;
};

} // namespace nuvv

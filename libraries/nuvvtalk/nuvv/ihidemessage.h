#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// One message to be removed from a timeline.
class IHideMessage : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IJid* conversation() const = 0;
    virtual const IJid* author() const = 0;
    virtual const IDateTime* time() const = 0;
};

} // namespace nuvv

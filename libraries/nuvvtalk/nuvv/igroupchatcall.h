#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;

// A call running in a group conversation that the user may join.
class IGroupChatCall : public IObject
{
public:
    virtual const IJid* conversation() const = 0;
    virtual const IJid* conference() const = 0;
    virtual const char* id() const = 0;
};

} // namespace nuvv

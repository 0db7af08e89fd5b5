#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// A new name (topic) of a group conversation.
class IConversationRename : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IJid* conversation() const = 0;
    virtual const IJid* author() const = 0;
    virtual const IDateTime* time() const = 0;
    virtual const char* name() const = 0;
    virtual void release() = 0;
};

} // namespace nuvv

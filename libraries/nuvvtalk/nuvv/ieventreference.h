#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IDateTime;

// Names one event of a conversation, for deletion.
class IEventReference : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IDateTime* time() const = 0;
    virtual void release() = 0;
};

} // namespace nuvv

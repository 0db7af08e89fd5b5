#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// A request for a page of one conversation's history; absent bounds are null.
class IHistoryRequest : public IObject
{
public:
    // The asker's own id for the request, which every part of its answer carries back.
    virtual const char* id() const = 0;
    virtual const IJid* conversation() const = 0;
    virtual const IDateTime* from() const = 0;
    virtual const IDateTime* to() const = 0;
    virtual int limit() const = 0;
    virtual int flags() const = 0;
    virtual void release() = 0;
};

} // namespace nuvv

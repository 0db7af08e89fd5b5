#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;
class IList;

// Read receipt of a conversation: who has seen it and when (ISeenBy items).
class ISeen : public IObject
{
public:
    virtual const IJid* conversation() const = 0;
    virtual const IJid* author() const = 0;
    virtual const IDateTime* time() const = 0;
    virtual const IList* seenBy() const = 0;
};

} // namespace nuvv

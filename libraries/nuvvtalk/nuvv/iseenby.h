#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// One participant's read mark.
class ISeenBy : public IObject
{
public:
    virtual const IJid* jid() const = 0;
    virtual const IDateTime* time() const = 0;
};

} // namespace nuvv

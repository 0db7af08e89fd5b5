#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

// A plain text item of an engine list, such as a roster group name.
class IText : public IObject
{
public:
    virtual const char* text() const = 0;
};

} // namespace nuvv

#pragma once

#include "nuvv/iobject.h"

#include <cstdint>

namespace nuvv {

// A point in time: whole seconds since the epoch plus a millisecond part (0 to 999).
class IDateTime : public IObject
{
public:
    virtual int milliseconds() const = 0;
    virtual int64_t seconds() const = 0;
    virtual bool isValid() const = 0;
    virtual void release() = 0;
};

} // namespace nuvv

#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

// A party's address: node@domain, optionally followed by /resource. A JID made from a
// null or malformed text is not valid and gives empty texts.
class IJid : public IObject
{
public:
    virtual const char* full() const = 0;
    virtual const char* bare() const = 0;
    virtual bool isValid() const = 0;
    virtual void release() = 0;
};

} // namespace nuvv

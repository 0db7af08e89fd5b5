#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

// One coded field of a contact (name, telephone number, e-mail address, ...).
class IField : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const char* name() const = 0;
    virtual const char* value() const = 0;
    virtual int type() const = 0;
    virtual int code() const = 0;
    virtual void setId(const char* id) = 0;
    virtual void setName(const char* name) = 0;
    virtual void setValue(const char* value) = 0;
    virtual void setType(int type) = 0;
    virtual void setCode(int code) = 0;
    virtual void release() = 0;
};

} // namespace nuvv

#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

// A microphone, speaker or camera as the media engine lists it.
class IDevice : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const char* name() const = 0;
    virtual bool isDefault() const = 0;
    virtual bool isDefaultCommunication() const = 0;
    virtual void release() = 0;
};

} // namespace nuvv

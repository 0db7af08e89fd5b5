#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// Presence of one resource.
class IStatus : public IObject
{
public:
    virtual const IJid* jid() const = 0;
    virtual int presence() const = 0;
    virtual const char* message() const = 0;
    virtual const IDateTime* timestamp() const = 0;
    virtual const IDateTime* lastOnMobile() const = 0;
    virtual const char* info() const = 0;
    virtual int capabilities() const = 0;
    // The version the resource announces for one capability bit, 0 when none.
    virtual int capabilityVersion(int capability) const = 0;
    virtual int priority() const = 0;

    virtual void setPresence(int presence, int priority) = 0;
    virtual void setMessage(const char* message) = 0;
    virtual void setCapabilities(int capabilities) = 0;
    virtual void release() = 0;
};

} // namespace nuvv

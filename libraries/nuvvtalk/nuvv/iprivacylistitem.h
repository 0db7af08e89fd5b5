#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

// One entry of the privacy list: a JID and its action (0 none, 1 allowed, 2 blocked).
class IPrivacyListItem : public IObject
{
public:
    virtual const char* jid() const = 0;
    virtual int action() const = 0;
    virtual void setJid(const char* jid) = 0;
    virtual void setAction(int action) = 0;
    virtual void release() = 0;
};

} // namespace nuvv

#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;

// A private-session request, answer or ending that the client sends.
class IPrivateSession : public IObject
{
public:
    virtual const IJid* conversation() const = 0;
    virtual int state() const = 0;
    virtual int reason() const = 0;
    virtual void setConversation(const IJid* conversation) = 0;
    virtual void setState(int state) = 0;
    virtual void setReason(int reason) = 0;
    virtual void release() = 0;
};

} // namespace nuvv

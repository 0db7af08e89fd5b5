/*
 * Contact request or answer, sent with ITalk::sendSubscription and received through
 * subscriptionChanged or rosterReceived.
 */
#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// A contact request or its answer.
class ISubscription : public IObject
{
public:
    virtual const IJid* jid() const = 0;
    virtual const char* message() const = 0;
    // 1 asks; the contact's 1 or 2 accepts, 4 turns it down.
    virtual int subscriptionType() const = 0;
    virtual const IDateTime* timestamp() const = 0;
    virtual void setJid(const IJid* jid) = 0;
    virtual void setMessage(const char* message) = 0;
    virtual void setSubscriptionType(int type) = 0;
    virtual void release() = 0;
};

} // namespace nuvv

/*
 * Roster entry that arrives through rosterReceived and rosterItemChanged, or goes out in a list to
 * ITalk::updateRosterItems.
 */
#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// One entry of the contact roster.
class IRosterItem : public IObject
{
public:
    virtual const IJid* jid() const = 0;
    virtual const char* group() const = 0;
    // 1 is a request still pending, 3 a mutual contact; sending 4 removes the entry.
    virtual int subscriptionState() const = 0;
    virtual bool pending() const = 0;
    virtual const IDateTime* timestamp() const = 0;
    virtual void setJid(const IJid* jid) = 0;
    virtual void setGroup(const char* group) = 0;
    virtual void setSubscriptionState(int state) = 0;
    virtual void release() = 0;
};

} // namespace nuvv

/*
 * Shared contact card, filled through the setters and sent with ITalk::sendSharedContact.
 */
#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// A contact card passed to a conversation.
class ISharedContact : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IJid* conversation() const = 0;
    // The sender, not the person on the card, who is contact(); like time(), it has no setter
    // here.
    virtual const IJid* author() const = 0;
    virtual const IJid* contact() const = 0;
    virtual const IDateTime* time() const = 0;
    virtual void setId(const char* id) = 0;
    virtual void setConversation(const IJid* conversation) = 0;
    virtual void setContact(const IJid* contact) = 0;
    virtual void release() = 0;
};

} // namespace nuvv

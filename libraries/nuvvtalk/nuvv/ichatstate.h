/*
 * Interface to a typing state that is both read and filled: conversation, id and state have
 * setters, while author and time can only be read.
 */
#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// A typing state of one participant.
class IChatState : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IJid* conversation() const = 0;
    virtual const IJid* author() const = 0;
    virtual const IDateTime* time() const = 0;
    virtual int state() const = 0;
    virtual void setConversation(const IJid* conversation) = 0;
    virtual void setId(const char* id) = 0;
    virtual void setState(int state) = 0;
    virtual void release() = 0;
};

} // namespace nuvv

/*
 * Interface to a shared position that is both read and filled; author and time have no setter.
 */
#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// A location shared in a conversation.
class IGeoLocation : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IJid* conversation() const = 0;
    virtual const IJid* author() const = 0;
    virtual double latitude() const = 0;
    virtual double longitude() const = 0;
    virtual const IDateTime* time() const = 0;
    virtual void setId(const char* id) = 0;
    virtual void setConversation(const IJid* conversation) = 0;
    // Each coordinate has its own setter, so whoever fills a location must call both for a
    // complete position.
    virtual void setLatitude(double latitude) = 0;
    virtual void setLongitude(double longitude) = 0;
    virtual void release() = 0;
};

} // namespace nuvv

#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// The state of a conversation's private session as the engine reports it. The mode
// 14 marks a session that protects media.
class IPrivateSessionNotification : public IObject
{
public:
    virtual const IJid* conversation() const = 0;
    virtual const IJid* author() const = 0;
    virtual const IJid* recipient() const = 0;
    virtual int state() const = 0;
    virtual const char* id() const = 0;
    virtual const IDateTime* time() const = 0;
    virtual int mode() const = 0;
};

} // namespace nuvv

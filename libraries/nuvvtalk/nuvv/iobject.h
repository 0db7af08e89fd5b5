#pragma once

namespace nuvv {

// Root of every engine object, so that an engine list can hold any of them. Objects
// are never deleted through this base: objects the caller owns have release().
class IObject
{
protected:
    virtual ~IObject() = default;
};

} // namespace nuvv

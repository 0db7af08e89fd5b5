#pragma once

#include "nuvv/iobject.h"

#include <cstdint>

namespace nuvv {

class IJid;
class IDateTime;

// A peer-to-peer file transfer as the history keeps it.
class IFileShareInfo : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IJid* conversation() const = 0;
    virtual const IJid* author() const = 0;
    virtual int64_t size() const = 0;
    virtual const char* fileName() const = 0;
    virtual const IDateTime* time() const = 0;
};

} // namespace nuvv

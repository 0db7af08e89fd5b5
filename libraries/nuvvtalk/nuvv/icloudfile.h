/*
 * Interface to a shared file's description, read from received items or filled in one property at
 * a time; it carries the file's addresses and properties, not its content. Author and time have no
 * setter.
 */
#pragma once

#include "nuvv/iobject.h"

#include <cstdint>

namespace nuvv {

class IJid;
class IDateTime;

// A file shared through cloud storage.
class ICloudFile : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IJid* conversation() const = 0;
    virtual const IJid* author() const = 0;
    virtual const char* url() const = 0;
    virtual const char* thumbnailUrl() const = 0;
    // 64 bits wide because a 32-bit int ends at 2147483647 bytes, just under 2 GiB.
    virtual int64_t size() const = 0;
    virtual const char* name() const = 0;
    virtual const char* mimeType() const = 0;
    virtual const char* hash() const = 0;
    virtual int height() const = 0;
    virtual int width() const = 0;
    // Unsigned here but a signed int in setDuration, so a negative value set there cannot be read
    // back as negative.
    virtual uint32_t duration() const = 0;
    virtual const IDateTime* time() const = 0;
    virtual void setId(const char* id) = 0;
    virtual void setConversation(const IJid* conversation) = 0;
    virtual void setUrl(const char* url) = 0;
    virtual void setThumbnailUrl(const char* url) = 0;
    virtual void setSize(int64_t size) = 0;
    virtual void setName(const char* name) = 0;
    virtual void setMimeType(const char* mimeType) = 0;
    virtual void setHash(const char* hash) = 0;
    virtual void setHeight(int height) = 0;
    virtual void setWidth(int width) = 0;
    virtual void setDuration(int duration) = 0;
    virtual void release() = 0;
};

} // namespace nuvv

#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// A catalogue sticker or an animated GIF, with named text attributes.
class ISticker : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IJid* conversation() const = 0;
    virtual const IJid* author() const = 0;
    virtual int categoryId() const = 0;
    virtual int stickerId() const = 0;
    virtual const char* url() const = 0;
    // The value of one attribute; null when the sticker has none of that name.
    virtual const char* attribute(const char* name) const = 0;
    virtual const IDateTime* time() const = 0;
    virtual void setId(const char* id) = 0;
    virtual void setConversation(const IJid* conversation) = 0;
    virtual void setCategoryId(int categoryId) = 0;
    virtual void setStickerId(int stickerId) = 0;
    virtual void setUrl(const char* url) = 0;
    // Sets an attribute; a second value under the same key replaces the first.
    virtual void setCustomData(const char* key, const char* value) = 0;
    virtual void release() = 0;
};

} // namespace nuvv

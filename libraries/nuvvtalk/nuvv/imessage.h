#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;

// A text message: read from history and live items, filled by the client to send one.
class IMessage : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IJid* conversation() const = 0;
    virtual const IJid* author() const = 0;
    virtual const IDateTime* time() const = 0;
    virtual const char* body() const = 0;
    virtual const char* htmlBody() const = 0;
    virtual bool isModified() const = 0;
    virtual const char* repliedToId() const = 0;
    virtual const IJid* repliedToAuthor() const = 0;
    virtual const char* repliedToBody() const = 0;
    virtual const IDateTime* modifiedTime() const = 0;

    // Setters copy what they are given; the caller keeps its objects.
    virtual void setConversation(const IJid* conversation) = 0;
    virtual void setId(const char* id) = 0;
    virtual void setBody(const char* body) = 0;
    virtual void setHtmlBody(const char* htmlBody) = 0;
    virtual void setModifiedTime(const IDateTime* time) = 0;
    virtual void setReplyTo(const char* id, const IJid* author, const char* body) = 0;
    virtual void release() = 0;
};

} // namespace nuvv

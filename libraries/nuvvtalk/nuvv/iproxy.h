/*
 * Proxy settings that a caller fills through the setters and hands to ITalk::setProxy, which reads
 * them during that call only.
 */
#pragma once

#include "nuvv/iobject.h"

#include <cstdint>

namespace nuvv {

// Proxy the engine connects through. Types: 1 HTTP, 2 SOCKS5, 3 none.
class IProxy : public IObject
{
public:
    virtual uint8_t type() const = 0;
    virtual const char* host() const = 0;
    virtual uint16_t port() const = 0;
    virtual const char* user() const = 0;
    virtual const char* password() const = 0;
    virtual void setType(uint8_t type) = 0;
    virtual void setHost(const char* host) = 0;
    virtual void setPort(uint16_t port) = 0;
    virtual void setUser(const char* user) = 0;
    virtual void setPassword(const char* password) = 0;
    // For the caller's own object: setProxy leaves it with the caller.
    virtual void release() = 0;
};

} // namespace nuvv

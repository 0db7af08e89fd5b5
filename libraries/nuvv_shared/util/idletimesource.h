#pragma once

// How long the user has not touched keyboard or pointer in this session.
class IdleTimeSource
{
public:
    virtual ~IdleTimeSource() = default;

    // Seconds since the last input; 0 when the system cannot tell.
    virtual unsigned int idleSeconds() const = 0;

    // The platform's implementation. GUI thread only.
    static const IdleTimeSource& system();
};

namespace Util {

// The platform's idle seconds. GUI thread only.
unsigned int idleSeconds();

} // namespace Util

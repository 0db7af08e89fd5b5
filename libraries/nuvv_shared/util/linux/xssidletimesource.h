#pragma once

#include "util/idletimesource.h"

// The X server's screen-saver extension over the shared X11 connection.
class XssIdleTimeSource : public IdleTimeSource
{
public:
    unsigned int idleSeconds() const override;
};

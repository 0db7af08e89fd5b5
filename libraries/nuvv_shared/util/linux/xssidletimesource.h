#pragma once

#include "util/idletimesource.h"

#include <memory>

// The X server's screen-saver extension, asked on a connection of its own without waiting:
// each ask takes the answer to the one before, which the server gave at once and which has
// waited in the socket since, and sends the next question. The seconds told are those of the
// last answer, so they trail the input by the time between two asks.
class XssIdleTimeSource : public IdleTimeSource
{
public:
    XssIdleTimeSource();
    ~XssIdleTimeSource() override;

    unsigned int idleSeconds() const override;

private:
    struct Connection;
    mutable std::unique_ptr<Connection> m_connection;
    mutable bool m_unavailable = false;
};

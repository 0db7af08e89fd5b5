#pragma once

#include <httplib.h>

#include <chrono>

namespace NuvvTest {

// An HTTP server that checks each request's head as it arrives: a request line that cannot
// be one, a line not ended by CRLF, a header without a colon or a folded header fails the
// read at once, which the server answers with 400. The library on its own skips such
// header lines and waits for the read timeout on a garbage request line.
//
// Each request is held to deadlines counted from its first byte: its head must be there
// within `head`, its body too within `whole`. The read timeout alone let a client that
// sends a header line every few seconds keep a request open for good.
class StrictServer : public httplib::Server
{
public:
    struct Deadlines
    {
        std::chrono::milliseconds head{10000};
        std::chrono::milliseconds whole{60000};
    };
    // Set before the server listens.
    void setDeadlines(const Deadlines& deadlines);
    // Lets many connections wait to be accepted, once bound: with the library's five, a
    // burst of connections had the next ones retry for seconds.
    void widenBacklog();

private:
    bool process_and_close_socket(socket_t sock) override;

    Deadlines m_deadlines;
};

} // namespace NuvvTest

#pragma once

#include <httplib.h>

namespace NuvvTest {

// An HTTP server that checks each request's head as it arrives: a request line that cannot
// be one, a line not ended by CRLF, a header without a colon or a folded header fails the
// read at once, which the server answers with 400. The library on its own skips such
// header lines and waits for the read timeout on a garbage request line.
class StrictServer : public httplib::Server
{
private:
    bool process_and_close_socket(socket_t sock) override;
};

} // namespace NuvvTest

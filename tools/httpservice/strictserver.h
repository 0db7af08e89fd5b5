#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace NuvvTest {

// An HTTP server that checks each request's head as it arrives: a request line that cannot
// be one, a line not ended by CRLF, a header without a colon or a folded header fails the
// read at once, which the server answers with 400. The library on its own skips such
// header lines and waits for the read timeout on a garbage request line.
//
// Each request is held to deadlines counted from its first byte, a connection's first
// request from the connection's acceptance (a connection that waited for a thread past
// them is closed at once): its head must be there within `head`, its body too within
// `whole`. The read timeout alone let a client that sends a header line every few seconds
// keep a request open for good. Over TLS the handshake is part of the first head.
class StrictServer : public httplib::Server
{
public:
    StrictServer();
    // Serves HTTPS with the certificate chain and the key of these PEM files; not valid
    // when they cannot be used.
    StrictServer(const std::string& certificateFile, const std::string& keyFile);
    ~StrictServer() override;
    StrictServer(const StrictServer&) = delete;
    StrictServer& operator=(const StrictServer&) = delete;

    bool is_valid() const override;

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
    SSL_CTX* m_tls = nullptr;
    bool m_valid = true;
};

} // namespace NuvvTest

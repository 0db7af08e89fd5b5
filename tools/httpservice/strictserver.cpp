#include "strictserver.h"

#include "connectionthreads.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <limits>

namespace NuvvTest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int pollSliceMs = 50;
// Unread input still arriving when a connection is refused is read and dropped for this
// long, so that the refusal reaches the client before the connection is reset.
constexpr auto lingerTime = std::chrono::seconds(1);
// A request refused for its deadline lingers less: its client is slow by its own doing, and
// the thread is wanted by the connections that waited meanwhile.
constexpr auto lateLingerTime = std::chrono::milliseconds(200);
// A request that pauses this long while other connections wait for a thread is refused as
// late: a client that sends a byte now and then would hold its thread until its deadline.
constexpr auto crowdedPause = std::chrono::milliseconds(500);
// Once its thread has waited crowdedPause in all for it, a request that came slower than
// this over those waits is refused as late while other connections wait for a thread: one
// that sends a byte just under each pause would otherwise hold its thread until its deadline.
constexpr double crowdedBytesPerSecond = 64 * 1024;

int milliseconds(time_t seconds, time_t microseconds)
{
    return int(seconds * 1000 + microseconds / 1000);
}

int millisecondsUntil(Clock::time_point end)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

bool waitOn(socket_t sock, short events, int timeoutMs)
{
    pollfd entry = {sock, events, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

// Waits for what a TLS call that could not go on asks for, until `end`; false for a
// failure or a wait past `end`.
bool waitForTls(SSL* tls, socket_t sock, int result, Clock::time_point end)
{
    const int error = SSL_get_error(tls, result);
    const short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
    return events != 0 && waitOn(sock, events, millisecondsUntil(end));
}

// The TLS handshake of a connection, due by `end` as the rest of the first head.
SSL* acceptTls(SSL_CTX* context, socket_t sock, Clock::time_point end)
{
    SSL* tls = SSL_new(context);
    if (!tls)
        return nullptr;
    // Never blocked inside the library: every wait is a poll that the deadline cuts short.
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    SSL_set_fd(tls, sock);
    for (;;) {
        const int result = SSL_accept(tls);
        if (result == 1)
            return tls;
        if (!waitForTls(tls, sock, result, end)) {
            SSL_free(tls);
            return nullptr;
        }
    }
}

bool isTokenChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
        || (c != 0 && std::string("!#$%&'*+-.^_`|~").find(char(c)) != std::string::npos);
}

std::string addressText(const sockaddr_storage& address, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
        port = ntohs(ipv4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text);
        port = ntohs(ipv6.sin6_port);
    }
    return text;
}

// Checks the bytes of a request head one at a time, as the server reads them.
class HeadChecker
{
public:
    void restart() { *this = HeadChecker(); }
    bool inHead() const { return m_inHead; }
    bool inRequestLine() const { return m_line == 0; }

    // False once the head can no longer be a well-formed one.
    bool accept(unsigned char c)
    {
        if (m_sawCr) {
            if (c != '\n')
                return false;
            return endLine();
        }
        if (c == '\r') {
            m_sawCr = true;
            return true;
        }
        if (c == '\n')
            return false; // a line ended by LF alone
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
        const bool requestLine = m_line == 0;
        const bool first = m_column++ == 0;
        if (requestLine) {
            // The method: capitals up to the first space.
            if (m_spaces == 0 && c != ' ' && (c < 'A' || c > 'Z'))
                return false;
            if (c == ' ' && (first || ++m_spaces > 2))
                return false;
            return true;
        }
        if (m_sawColon)
            return true;
        if (c == ':') {
            m_sawColon = !first;
            return m_sawColon;
        }
        // A header name: token characters only (no folded lines, no space before the colon).
        return isTokenChar(c);
    }

private:
    bool endLine()
    {
        const bool empty = m_column == 0;
        bool ok = true;
        if (m_line == 0)
            ok = empty || m_spaces == 2;
        else if (empty)
            m_inHead = false;
        else
            ok = m_sawColon;
        // Clients may send an empty line before the request line.
        if (!(m_line == 0 && empty))
            ++m_line;
        m_column = 0;
        m_spaces = 0;
        m_sawColon = false;
        m_sawCr = false;
        return ok;
    }

    bool m_inHead = true;
    int m_line = 0;
    int m_column = 0;
    int m_spaces = 0;
    bool m_sawColon = false;
    bool m_sawCr = false;
};

// Whether a peek at the socket found nothing to wait for: it was closed or failed.
bool peekEnded(ssize_t peeked)
{
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Whether the first request head is there to be read without waiting: whole, or far enough
// to be refused (not a head, or longer than any the service takes). A head shorter than
// that keeps its connection waiting without a thread.
bool headArrived(int sock)
{
    std::array<char, 64 * 1024> bytes;
    const ssize_t peeked = ::recv(sock, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
    if (peeked <= 0)
        return peekEnded(peeked);
    if (size_t(peeked) == bytes.size())
        return true;
    HeadChecker checker;
    for (ssize_t i = 0; i < peeked; ++i) {
        if (!checker.accept(static_cast<unsigned char>(bytes[size_t(i)])) || !checker.inHead())
            return true;
    }
    return false;
}

// Whether the TLS client's first record is there whole (or is no handshake record at all,
// which the handshake refuses at once).
bool helloArrived(int sock)
{
    std::array<unsigned char, 5> header;
    const ssize_t peeked = ::recv(sock, header.data(), header.size(), MSG_PEEK | MSG_DONTWAIT);
    if (peeked <= 0)
        return peekEnded(peeked);
    if (header[0] != 0x16)
        return true;
    if (size_t(peeked) < header.size())
        return false;
    int available = 0;
    return ::ioctl(sock, FIONREAD, &available) != 0
        || size_t(available) >= header.size() + ((size_t(header[3]) << 8) | header[4]);
}

// The connection's socket, read through a buffer (and TLS when `tls` is given); while a
// request head is read, every byte passes the checker and a bad one fails the read. A
// request whose head or whole does not arrive by its deadline is answered 408 and its
// connection ends: a client that sends a byte now and then would otherwise hold its
// request open for good.
class CheckedStream : public httplib::Stream
{
public:
    CheckedStream(socket_t sock, SSL* tls, int readTimeoutMs, int writeTimeoutMs, StrictServer::Deadlines deadlines)
        : m_sock(sock)
        , m_tls(tls)
        , m_readTimeoutMs(readTimeoutMs)
        , m_writeTimeoutMs(writeTimeoutMs)
        , m_deadlines(deadlines)
    {
    }

    // A request begins at `start`: its first byte, or the connection's acceptance.
    void expectHead(Clock::time_point start)
    {
        m_checker.restart();
        m_broken = false;
        m_headEnd = start + m_deadlines.head;
        m_requestEnd = start + m_deadlines.whole;
        m_waited = {};
        m_received = 0;
    }
    bool hasBuffered() const { return m_begin < m_end || (m_tls && SSL_pending(m_tls) > 0); }

    bool is_readable() const override { return hasBuffered() || waitFor(POLLIN, readWaitMs()); }
    bool is_writable() const override { return !m_late && waitFor(POLLOUT, m_writeTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_broken || m_late)
            return -1;
        if (Clock::now() >= deadline()) {
            refuseLate();
            return -1;
        }
        if (m_begin == m_end) {
            const int waitMs = readWaitMs();
            bool timedOut = false;
            bool gaveWay = false;
            const auto asked = Clock::now();
            const ssize_t received = receive(m_buffer.data(), m_buffer.size(), waitMs, &timedOut, &gaveWay);
            m_waited += Clock::now() - asked;
            if (timedOut) {
                // A wait the deadline cut short, or one that others waited on: the read timeout
                // is not what ended it.
                if (waitMs < m_readTimeoutMs || gaveWay)
                    refuseLate();
                return -1;
            }
            if (received <= 0)
                return received;
            m_received += size_t(received);
            if (tooSlow() && ConnectionThreads::othersWaiting()) {
                refuseLate();
                return -1;
            }
            m_begin = 0;
            m_end = size_t(received);
        }
        size_t count = std::min(size, m_end - m_begin);
        for (size_t i = 0; i < count && m_checker.inHead(); ++i) {
            const bool requestLine = m_checker.inRequestLine();
            if (m_checker.accept(static_cast<unsigned char>(m_buffer[m_begin + i])))
                continue;
            if (i > 0) {
                count = i;
                break;
            }
            m_broken = true;
            // A failed read of the request line ends the connection without an answer: the
            // line is ended here instead, without its CR, which the server answers with 400.
            if (!requestLine)
                return -1;
            *ptr = '\n';
            return 1;
        }
        std::copy_n(m_buffer.data() + m_begin, count, ptr);
        m_begin += count;
        return ssize_t(count);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        // The 408 went out; nothing the server answers after it may follow.
        if (m_late)
            return -1;
        if (!m_tls)
            return waitFor(POLLOUT, m_writeTimeoutMs) ? ::send(m_sock, ptr, size, MSG_NOSIGNAL) : -1;
        const auto end = Clock::now() + std::chrono::milliseconds(m_writeTimeoutMs);
        for (;;) {
            const int written = SSL_write(m_tls, ptr, int(std::min<size_t>(size, std::numeric_limits<int>::max())));
            if (written > 0)
                return written;
            if (!waitForTls(m_tls, m_sock, written, end))
                return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address = {};
        socklen_t length = sizeof address;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ip = addressText(address, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address = {};
        socklen_t length = sizeof address;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ip = addressText(address, port);
    }

    socket_t socket() const override { return m_sock; }

    bool waitFor(short events, int timeoutMs) const { return waitOn(m_sock, events, timeoutMs); }

    // Reads and drops what the client still sends, until it closes or `limit` passes.
    void drain(Clock::duration limit)
    {
        const auto end = Clock::now() + limit;
        bool timedOut = false;
        while (Clock::now() < end && receive(m_buffer.data(), m_buffer.size(), pollSliceMs, &timedOut) > 0) {
        }
    }

    bool wasLate() const { return m_late; }

    // Tells the client why its request ends, without waiting on a client that reads nothing.
    void refuseLate()
    {
        static const std::string body = "{\"error\":\"the request did not arrive in time\"}";
        static const std::string answer = "HTTP/1.1 408 Request Timeout\r\nContent-Type: application/json\r\n"
                                          "Content-Length: "
            + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        if (m_tls)
            SSL_write(m_tls, answer.data(), int(answer.size()));
        else
            ::send(m_sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        m_late = true;
    }

private:
    Clock::time_point deadline() const { return m_checker.inHead() ? std::min(m_headEnd, m_requestEnd) : m_requestEnd; }

    // Counts only the time spent waiting for the client: a busy server is not its fault.
    bool tooSlow() const
    {
        const std::chrono::duration<double> paced = m_waited - crowdedPause;
        return paced.count() > 0 && double(m_received) < paced.count() * crowdedBytesPerSecond;
    }

    // The read timeout, cut short by the request's deadline.
    int readWaitMs() const { return std::min(millisecondsUntil(deadline()), m_readTimeoutMs); }

    // Up to `size` bytes, waiting at most `waitMs` for them; `timedOut` tells a wait that ended.
    // With `gaveWay`, a pause past crowdedPause while other connections wait for a thread
    // ends the wait too, and sets it.
    ssize_t receive(char* data, size_t size, int waitMs, bool* timedOut, bool* gaveWay = nullptr)
    {
        const auto start = Clock::now();
        const auto end = start + std::chrono::milliseconds(waitMs);
        for (;;) {
            if (!(m_tls && SSL_pending(m_tls) > 0)) {
                const auto sliceEnd = gaveWay ? std::min(end, Clock::now() + crowdedPause) : end;
                if (!waitFor(POLLIN, millisecondsUntil(sliceEnd))) {
                    if (Clock::now() >= end) {
                        *timedOut = true;
                        return -1;
                    }
                    if (ConnectionThreads::othersWaiting()) {
                        *timedOut = true;
                        *gaveWay = true;
                        return -1;
                    }
                    continue;
                }
            }
            if (!m_tls)
                return ::recv(m_sock, data, size, 0);
            const int received = SSL_read(m_tls, data, int(std::min<size_t>(size, std::numeric_limits<int>::max())));
            if (received > 0)
                return received;
            const int error = SSL_get_error(m_tls, received);
            // Part of a record: the rest is waited for like any byte.
            if (error != SSL_ERROR_WANT_READ)
                return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
        }
    }

    socket_t m_sock;
    SSL* m_tls;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
    StrictServer::Deadlines m_deadlines;
    Clock::time_point m_headEnd;
    Clock::time_point m_requestEnd;
    // The request's bytes read from the socket so far, and the time spent waiting for them.
    size_t m_received = 0;
    Clock::duration m_waited{};
    HeadChecker m_checker;
    bool m_broken = false;
    bool m_late = false;
    std::array<char, 4096> m_buffer = {};
    size_t m_begin = 0;
    size_t m_end = 0;
};

} // namespace

void StrictServer::setDeadlines(const Deadlines& deadlines)
{
    m_deadlines = deadlines;
}

void StrictServer::widenBacklog()
{
    // Calling listen() again on a listening socket only changes its backlog.
    ::listen(svr_sock_, SOMAXCONN);
}

StrictServer::StrictServer() = default;

StrictServer::StrictServer(const std::string& certificateFile, const std::string& keyFile)
    : m_tls(SSL_CTX_new(TLS_server_method()))
{
    m_valid = m_tls && SSL_CTX_use_certificate_chain_file(m_tls, certificateFile.c_str()) == 1
        && SSL_CTX_use_PrivateKey_file(m_tls, keyFile.c_str(), SSL_FILETYPE_PEM) == 1
        && SSL_CTX_check_private_key(m_tls) == 1;
}

StrictServer::~StrictServer()
{
    SSL_CTX_free(m_tls);
}

bool StrictServer::is_valid() const
{
    return m_valid;
}

bool StrictServer::process_and_close_socket(socket_t sock)
{
    const auto accepted = ConnectionThreads::queuedAt();
    const auto firstHeadEnd = accepted + m_deadlines.head;
    // Until its first head (over TLS, its hello) is there, a connection holds no thread.
    const auto arrived = m_tls ? helloArrived : headArrived;
    if (Clock::now() < firstHeadEnd && !arrived(sock) && ConnectionThreads::park(sock, firstHeadEnd, arrived))
        return true;
    SSL* tls = nullptr;
    // A connection whose first head is overdue before a thread took it has nothing to hear.
    if (Clock::now() >= firstHeadEnd || (m_tls && !(tls = acceptTls(m_tls, sock, firstHeadEnd)))) {
        if (Clock::now() >= firstHeadEnd && !m_tls)
            CheckedStream(sock, nullptr, 0, 0, m_deadlines).refuseLate();
        ::close(sock);
        return false;
    }
    CheckedStream stream(sock, tls, milliseconds(read_timeout_sec_, read_timeout_usec_),
                         milliseconds(write_timeout_sec_, write_timeout_usec_), m_deadlines);
    bool served = true;
    bool first = true;
    for (size_t count = keep_alive_max_count_; count > 0 && served; --count) {
        // The next request, in slices so that a stopping server is not held up; the first
        // is due by its head's deadline.
        auto idleEnd = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        if (first)
            idleEnd = std::min(idleEnd, firstHeadEnd);
        bool ready = stream.hasBuffered();
        // A kept-alive connection with nothing to ask gives its thread to those that wait for
        // one: its client asks again on a new connection.
        while (!ready && svr_sock_ != INVALID_SOCKET && Clock::now() < idleEnd
               && (first || !ConnectionThreads::othersWaiting()))
            ready = stream.waitFor(POLLIN, pollSliceMs);
        if (!ready || svr_sock_ == INVALID_SOCKET)
            break;
        stream.expectHead(first ? accepted : Clock::now());
        first = false;
        bool closing = false;
        served = process_request(stream, count == 1, closing, nullptr);
        if (closing)
            break;
    }
    if (tls)
        SSL_shutdown(tls);
    ::shutdown(sock, SHUT_WR);
    if (!served)
        stream.drain(stream.wasLate() ? lateLingerTime : lingerTime);
    SSL_free(tls);
    ::close(sock);
    return served;
}

} // namespace NuvvTest

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NuvvTest {

// One raw TCP connection to the service.
class RawConnection
{
public:
    explicit RawConnection(quint16 port)
    {
        m_sock = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(m_sock); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_connected; }

    // Sends all of `data` unless the service stops taking it.
    bool send(const QByteArray& data)
    {
        qint64 sent = 0;
        while (sent < data.size()) {
            pollfd entry = {m_sock, POLLOUT, 0};
            if (::poll(&entry, 1, 5000) <= 0)
                return false;
            const ssize_t written = ::send(m_sock, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (written <= 0)
                return false;
            sent += written;
        }
        return true;
    }

    bool answerWaiting() const
    {
        pollfd entry = {m_sock, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }

    void endSending() { ::shutdown(m_sock, SHUT_WR); }

    // Whether the service has ended the connection, without waiting.
    bool ended() const
    {
        char byte = 0;
        const ssize_t peeked = ::recv(m_sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    // The status of the next answer (0: none within `timeoutMs`); reads its body too.
    int readAnswer(int timeoutMs, QByteArray* body = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        int headEnd = -1;
        while ((headEnd = m_received.indexOf("\r\n\r\n")) < 0) {
            if (!receive(timeoutMs - int(clock.elapsed())))
                return 0;
        }
        const QByteArray head = m_received.left(headEnd);
        int length = 0;
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        }
        while (m_received.size() < headEnd + 4 + length) {
            if (!receive(timeoutMs - int(clock.elapsed())))
                return 0;
        }
        if (body)
            *body = m_received.mid(headEnd + 4, length);
        m_received.remove(0, headEnd + 4 + length);
        const QList<QByteArray> statusLine = head.left(head.indexOf('\r')).split(' ');
        return statusLine.size() > 1 ? statusLine.at(1).toInt() : -1;
    }

    // Whether the service ends the connection within `timeoutMs`.
    bool closedBy(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            pollfd entry = {m_sock, POLLIN, 0};
            if (::poll(&entry, 1, timeoutMs - int(clock.elapsed())) <= 0)
                return false;
            char buffer[4096];
            if (::recv(m_sock, buffer, sizeof buffer, 0) <= 0)
                return true;
        }
        return false;
    }

private:
    bool receive(int timeoutMs)
    {
        pollfd entry = {m_sock, POLLIN, 0};
        if (timeoutMs <= 0 || ::poll(&entry, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t count = ::recv(m_sock, buffer, sizeof buffer, 0);
        if (count <= 0)
            return false;
        m_received.append(buffer, int(count));
        return true;
    }

    int m_sock = -1;
    bool m_connected = false;
    QByteArray m_received;
};

// How a slow client starts its request, and what it sends now and then after: a header
// line, or a byte of a body that never ends.
struct SlowRequest
{
    QByteArray start;
    QByteArray trickle;
};

inline SlowRequest slowRequest(bool inBody)
{
    const QByteArray head = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (inBody)
        return {head + "Content-Length: 100000\r\n\r\n{", "a"};
    return {head, "X-Slow: 1\r\n"};
}

// A TLS client that never finishes its hello: a record header declaring 512 bytes, then a
// byte now and then.
inline SlowRequest slowHandshake()
{
    return {QByteArray::fromHex("1603010200") + QByteArray::fromHex("010001fc0303"), QByteArray(1, '\0')};
}

// Connections that each send a piece of their request every `pauseMs`, on a thread of
// their own, until they go.
class SlowClients
{
public:
    SlowClients(quint16 port, int count, const SlowRequest& request, int pauseMs)
    {
        for (int i = 0; i < count; ++i) {
            m_connections.push_back(std::make_unique<RawConnection>(port));
            m_connections.back()->send(request.start);
        }
        m_thread = std::thread([this, request, pauseMs] {
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                for (const auto& connection : m_connections)
                    connection->send(request.trickle);
            }
        });
    }
    ~SlowClients()
    {
        m_stop = true;
        m_thread.join();
    }
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

    bool allConnected() const
    {
        return std::all_of(m_connections.begin(), m_connections.end(), [](const auto& c) { return c->connected(); });
    }

    int endedByTheService() const
    {
        return int(std::count_if(m_connections.begin(), m_connections.end(), [](const auto& c) { return c->ended(); }));
    }

private:
    std::vector<std::unique_ptr<RawConnection>> m_connections;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Lets this process open `count` files besides those it has, as far as its hard limit allows.
inline bool allowOpenFiles(rlim_t count)
{
    rlimit files = {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return false;
    if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= count + 256)
        return true;
    files.rlim_cur = std::min(files.rlim_max, count + 256);
    return ::setrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur >= count + 256;
}

} // namespace NuvvTest

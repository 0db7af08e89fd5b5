#include "peakmemory.h"
#include "testcertificates.h"
#include "testmain.h"
#include "testservice.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

constexpr qint64 bodyLimit = 8 * 1024 * 1024;
// Every refusal comes well before the service's read timeout (5 s).
constexpr int promptMs = 1500;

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

QByteArray post(const QByteArray& body)
{
    return "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// How a slow client starts its request, and what it sends now and then after: a header
// line, or a byte of a body that never ends.
struct SlowRequest
{
    QByteArray start;
    QByteArray trickle;
};

SlowRequest slowRequest(bool inBody)
{
    const QByteArray head = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (inBody)
        return {head + "Content-Length: 100000\r\n\r\n{", "a"};
    return {head, "X-Slow: 1\r\n"};
}

// A TLS client that never finishes its hello: a record header declaring 512 bytes, then a
// byte now and then.
SlowRequest slowHandshake()
{
    return {QByteArray::fromHex("1603010200") + QByteArray::fromHex("010001fc0303"), QByteArray(1, '\0')};
}

void addSlowRequestRows()
{
    QTest::addColumn<bool>("inBody");
    QTest::newRow("header lines") << false;
    QTest::newRow("body bytes") << true;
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

private:
    std::vector<std::unique_ptr<RawConnection>> m_connections;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestHttpService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusesMalformedRequestsAtOnce_data();
    void refusesMalformedRequestsAtOnce();
    void shortBodyHeldOpenIsRefusedAtTheReadTimeout();
    void slowCompleteBodyIsServed();
    void keepsServingOnOneConnection();
    void idleConnectionsHoldNoNewOneUp();
    void chunkedBodyStopsAtTheLimit();
    void slowClientsHoldNoRequestUp_data();
    void slowClientsHoldNoRequestUp();
    void requestPastItsDeadlineIsDropped_data();
    void requestPastItsDeadlineIsDropped();
    void slowClientsPastTheThreadsHoldNoRequestUp_data();
    void slowClientsPastTheThreadsHoldNoRequestUp();
    void bodiesHeldAtOnceAreBounded();
    void headCheckRefusesBeforeTheBody();

private:
    void expectServing();

    std::unique_ptr<TestService> m_service;
};

void TestHttpService::init()
{
    m_service = std::make_unique<TestService>();
    m_service->setBodyLimit([](const QByteArray&, const QString&) { return bodyLimit; });
    m_service->handle("POST", QStringLiteral("/echo"),
                      [](const NuvvTest::LoggedRequest& request) { return TestAnswer::withStatus(200, request.body); });
    m_service->handle("GET", QStringLiteral("/echo"),
                      [](const NuvvTest::LoggedRequest&) { return TestAnswer::withStatus(204); });
    QVERIFY(m_service->start());
}

void TestHttpService::cleanup()
{
    m_service.reset();
}

// A well-formed request on a new connection is answered after whatever came before.
void TestHttpService::expectServing()
{
    RawConnection next(m_service->port());
    QVERIFY(next.connected());
    QVERIFY(next.send(post("{\"next\":1}")));
    QByteArray body;
    QCOMPARE(next.readAnswer(promptMs, &body), 200);
    QCOMPARE(body, QByteArray("{\"next\":1}"));
}

void TestHttpService::refusesMalformedRequestsAtOnce_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("endSending");
    QTest::addColumn<int>("status");

    const QByteArray host = "Host: 127.0.0.1\r\n";
    QTest::newRow("body shorter than declared")
        << QByteArray("POST /echo HTTP/1.1\r\n" + host + "Content-Length: 10\r\n\r\n{}") << true << 400;
    QTest::newRow("declared length above the limit")
        << QByteArray("POST /echo HTTP/1.1\r\n" + host + "Content-Length: 99999999999\r\n\r\n{}") << false << 413;
    QTest::newRow("declared length past any number")
        << QByteArray("POST /echo HTTP/1.1\r\n" + host + "Content-Length: 999999999999999999999999\r\n\r\n{}") << false
        << 413;
    QTest::newRow("length not a number")
        << QByteArray("POST /echo HTTP/1.1\r\n" + host + "Content-Length: 2x\r\n\r\n{}") << false << 400;
    QTest::newRow("two lengths")
        << QByteArray("POST /echo HTTP/1.1\r\n" + host + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}") << false
        << 400;
    QTest::newRow("length and chunks")
        << QByteArray("POST /echo HTTP/1.1\r\n" + host
                      + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
        << false << 400;
    QTest::newRow("chunked GET") << QByteArray("GET /echo HTTP/1.1\r\n" + host
                                               + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
                                 << false << 411;
    QTest::newRow("header without colon")
        << QByteArray("GET /echo HTTP/1.1\r\n" + host + "NoColonHere\r\n\r\n") << false << 400;
    QTest::newRow("space before colon")
        << QByteArray("GET /echo HTTP/1.1\r\n" + host + "Accept : */*\r\n\r\n") << false << 400;
    QTest::newRow("folded header")
        << QByteArray("GET /echo HTTP/1.1\r\n" + host + "Accept: a,\r\n b\r\n\r\n") << false << 400;
    QTest::newRow("lines ended by LF") << QByteArray("GET /echo HTTP/1.1\nHost: 127.0.0.1\n\n") << false << 400;
    QTest::newRow("garbage request line") << QByteArray("GARBAGE\r\n\r\n") << false << 400;
    QTest::newRow("unfinished garbage") << QByteArray("\x16\x03\x01 hello") << false << 400;
    QTest::newRow("lower-case method") << QByteArray("get /echo HTTP/1.1\r\n" + host + "\r\n") << false << 400;
    QTest::newRow("unknown version") << QByteArray("GET /echo HTTP/7\r\n" + host + "\r\n") << false << 400;
}

void TestHttpService::refusesMalformedRequestsAtOnce()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, endSending);
    QFETCH(int, status);

    RawConnection connection(m_service->port());
    QVERIFY(connection.connected());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(connection.send(request));
    if (endSending)
        connection.endSending();
    QCOMPARE(connection.readAnswer(promptMs), status);
    // What follows a refused request is not read as the next one.
    QVERIFY(connection.closedBy(promptMs));
    QVERIFY2(clock.elapsed() < promptMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_service->requestCount(QStringLiteral("/echo")), 0);
    expectServing();
}

void TestHttpService::shortBodyHeldOpenIsRefusedAtTheReadTimeout()
{
    m_service.reset(new TestService);
    m_service->setReadTimeout(300);
    m_service->handle("POST", QStringLiteral("/echo"),
                      [](const NuvvTest::LoggedRequest& request) { return TestAnswer::withStatus(200, request.body); });
    QVERIFY(m_service->start());

    RawConnection connection(m_service->port());
    QVERIFY(connection.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\n{}"));
    QCOMPARE(connection.readAnswer(promptMs), 400);
    QCOMPARE(m_service->requestCount(QStringLiteral("/echo")), 0);
}

void TestHttpService::slowCompleteBodyIsServed()
{
    const QByteArray body = "{\"text\":\"" + QByteArray(2000, 'a') + "\"}";
    const QByteArray request = post(body);
    RawConnection connection(m_service->port());
    // Ten pieces, 150 ms apart: longer in all than a refusal may take, each pause far
    // shorter than the read timeout.
    const int piece = request.size() / 10 + 1;
    for (int offset = 0; offset < request.size(); offset += piece) {
        if (offset > 0) {
            QTest::qWait(150);
            // Nothing is answered before the body is whole.
            QVERIFY(!connection.answerWaiting());
        }
        QVERIFY(connection.send(request.mid(offset, piece)));
    }
    QByteArray answered;
    QCOMPARE(connection.readAnswer(promptMs, &answered), 200);
    QCOMPARE(answered, body);
    QCOMPARE(m_service->requestCount(QStringLiteral("/echo")), 1);
}

void TestHttpService::keepsServingOnOneConnection()
{
    RawConnection connection(m_service->port());
    // Two requests in one write: the second is read from what the first left over.
    QVERIFY(connection.send(post("{\"n\":1}") + post("{\"n\":2}")));
    QByteArray first;
    QByteArray second;
    QCOMPARE(connection.readAnswer(promptMs, &first), 200);
    QCOMPARE(connection.readAnswer(promptMs, &second), 200);
    QCOMPARE(first, QByteArray("{\"n\":1}"));
    QCOMPARE(second, QByteArray("{\"n\":2}"));
    QVERIFY(connection.send("GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    QCOMPARE(connection.readAnswer(promptMs), 204);
}

// Clients keep their connections open between requests; a new client is answered at once
// all the same, and the idle connections stay usable.
void TestHttpService::idleConnectionsHoldNoNewOneUp()
{
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < 24; ++i) {
        connections.push_back(std::make_unique<RawConnection>(m_service->port()));
        RawConnection& connection = *connections.back();
        QVERIFY(connection.connected());
        QVERIFY(connection.send("GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        QCOMPARE(connection.readAnswer(promptMs), 204);
    }
    expectServing();
    QVERIFY(connections.front()->send("GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    QCOMPARE(connections.front()->readAnswer(promptMs), 204);
}

void TestHttpService::chunkedBodyStopsAtTheLimit()
{
    RawConnection connection(m_service->port());
    const qint64 self = QCoreApplication::applicationPid();
    QVERIFY(NuvvTest::PeakMemory::reset(self));
    const qint64 before = NuvvTest::PeakMemory::kib(self);
    QVERIFY(before > 0);

    QVERIFY(connection.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const QByteArray chunk = QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'x') + "\r\n";
    // 256 MiB offered; the service stops taking them soon after the limit.
    qint64 sent = 0;
    for (int i = 0; i < 4096 && !connection.answerWaiting() && connection.send(chunk); ++i)
        sent += chunk.size();
    QCOMPARE(connection.readAnswer(promptMs), 413);
    QVERIFY2(sent < 4 * bodyLimit, qPrintable(QString::number(sent)));
    const qint64 grownKiB = NuvvTest::PeakMemory::kib(self) - before;
    QVERIFY2(grownKiB < 2 * bodyLimit / 1024, qPrintable(QStringLiteral("%1 KiB").arg(grownKiB)));
    QCOMPARE(m_service->requestCount(QStringLiteral("/echo")), 0);
    expectServing();
}

void TestHttpService::slowClientsHoldNoRequestUp_data()
{
    addSlowRequestRows();
}

// A hundred clients each keep a request going, a piece every second: well within the read
// timeout, and they would go on until the deadline (10 s for a head, 60 s in all). Another
// client's request is answered meanwhile.
void TestHttpService::slowClientsHoldNoRequestUp()
{
    QFETCH(bool, inBody);
    SlowClients slow(m_service->port(), 100, slowRequest(inBody), 1000);
    QVERIFY(slow.allConnected());
    QTest::qWait(200);

    RawConnection next(m_service->port());
    QVERIFY(next.connected());
    QVERIFY(next.send(post("{\"next\":1}")));
    QByteArray body;
    QCOMPARE(next.readAnswer(5000, &body), 200);
    QCOMPARE(body, QByteArray("{\"next\":1}"));
}

void TestHttpService::requestPastItsDeadlineIsDropped_data()
{
    addSlowRequestRows();
}

// A request that keeps coming, a piece every 100 ms, is answered 408 at its deadline and
// its connection ends; it is never handled.
void TestHttpService::requestPastItsDeadlineIsDropped()
{
    QFETCH(bool, inBody);
    m_service.reset(new TestService);
    m_service->setRequestDeadlines(500, 1000);
    m_service->handle("POST", QStringLiteral("/echo"),
                      [](const NuvvTest::LoggedRequest& request) { return TestAnswer::withStatus(200, request.body); });
    QVERIFY(m_service->start());

    const SlowRequest request = slowRequest(inBody);
    RawConnection connection(m_service->port());
    QVERIFY(connection.send(request.start));
    QElapsedTimer clock;
    clock.start();
    // Far past both deadlines, far short of the read timeout between pieces.
    while (!connection.answerWaiting() && clock.elapsed() < 10000) {
        QTest::qWait(100);
        if (!connection.send(request.trickle))
            break;
    }
    QCOMPARE(connection.readAnswer(promptMs), 408);
    QVERIFY(connection.closedBy(promptMs));
    QCOMPARE(m_service->requestCount(QStringLiteral("/echo")), 0);
    expectServing();
}

void TestHttpService::slowClientsPastTheThreadsHoldNoRequestUp_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("trickle");
    QTest::addColumn<bool>("https");
    QTest::addColumn<int>("status");
    for (const bool inBody : {false, true}) {
        const SlowRequest slow = slowRequest(inBody);
        // Bodies may take the whole request's deadline: the threads stay taken past the
        // new request's head deadline, which it is then refused at.
        QTest::newRow(inBody ? "body bytes" : "header lines") << slow.start << slow.trickle << false << (inBody ? 408 : 200);
    }
    // Over HTTPS a slow client is slow in TLS itself: a plain request fails its handshake.
    QTest::newRow("https handshake") << slowHandshake().start << slowHandshake().trickle << true << 200;
}

// Five hundred slow clients against 32 threads: those that wait for a thread have their
// deadlines running all the same, so a request that comes after them is answered within
// its own deadline (2 s), over HTTPS too, and never waits past it.
void TestHttpService::slowClientsPastTheThreadsHoldNoRequestUp()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, trickle);
    QFETCH(bool, https);
    QFETCH(int, status);
    const int headMs = 2000;
    m_service.reset(new TestService);
    m_service->setLargestConnectionThreads(32);
    m_service->setRequestDeadlines(headMs, 2 * headMs);
    m_service->handle("POST", QStringLiteral("/echo"),
                      [](const NuvvTest::LoggedRequest& request) { return TestAnswer::withStatus(200, request.body); });
    QTemporaryDir folder;
    NuvvTest::TestCertificates certificates;
    if (https) {
        QVERIFY(certificates.create(folder.path()));
        QVERIFY(m_service->startHttps(certificates.serverCertificate(), certificates.serverKey()));
    } else {
        QVERIFY(m_service->start());
    }

    SlowClients clients(m_service->port(), 500, {start, trickle}, 200);
    QVERIFY(clients.allConnected());
    QTest::qWait(500);

    QElapsedTimer clock;
    clock.start();
    QNetworkAccessManager network;
    QNetworkRequest request(m_service->origin().resolved(QUrl(QStringLiteral("/echo"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    const std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray("{\"next\":1}")));
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 4 * headMs));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    if (status == 200)
        QCOMPARE(reply->readAll(), QByteArray("{\"next\":1}"));
    QVERIFY2(clock.elapsed() < headMs + 1000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
}

// Many large bodies arriving at once: past the budget of bytes held, further ones are
// refused as they arrive, and the memory held stays near the budget.
void TestHttpService::bodiesHeldAtOnceAreBounded()
{
    const qint64 budget = 16 * 1024 * 1024;
    m_service.reset(new TestService);
    m_service->setBodyLimit([](const QByteArray&, const QString&) { return bodyLimit; });
    m_service->setBodyBudget(budget);
    std::atomic<bool> release{false};
    m_service->handle("POST", QStringLiteral("/echo"), [&release](const NuvvTest::LoggedRequest&) {
        // Holds the body as a slow handler would.
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return TestAnswer::withStatus(204);
    });
    QVERIFY(m_service->start());

    NuvvTest::PeakMemory memory;
    // Sent from one small piece, so that this process holds no copy of the bodies.
    constexpr qint64 size = bodyLimit - 1;
    const QByteArray piece(64 * 1024, 'x');
    std::vector<std::unique_ptr<RawConnection>> posts;
    std::vector<std::thread> senders;
    for (int i = 0; i < 12; ++i) {
        posts.push_back(std::make_unique<RawConnection>(m_service->port()));
        RawConnection* connection = posts.back().get();
        QVERIFY(connection->send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(size)
                                 + "\r\n\r\n"));
        senders.emplace_back([connection, &piece] {
            for (qint64 sent = 0; sent < size; sent += piece.size()) {
                if (!connection->send(piece.left(int(qMin<qint64>(piece.size(), size - sent)))))
                    return;
            }
        });
    }
    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        release = true;
    });
    int refused = 0;
    for (auto& connection : posts)
        refused += connection->readAnswer(5000) == 503;
    for (std::thread& sender : senders)
        sender.join();
    releaser.join();
    // Two bodies fit the budget; of the others none was held whole.
    QVERIFY2(refused >= 9, qPrintable(QString::number(refused)));
    QVERIFY(memory.rise() >= 0);
    QVERIFY2(memory.rise() < 4 * budget, qPrintable(QStringLiteral("%1 bytes").arg(memory.rise())));
}

// A check of the head refuses a request before a byte of its body is read.
void TestHttpService::headCheckRefusesBeforeTheBody()
{
    m_service.reset(new TestService);
    m_service->setBodyLimit([](const QByteArray&, const QString&) { return bodyLimit; });
    m_service->setHeadCheck([](const NuvvTest::LoggedRequest& head) -> std::optional<TestAnswer> {
        if (head.header("Authorization") == "yes")
            return std::nullopt;
        return TestAnswer::withStatus(401, "{\"error\":\"no token\"}");
    });
    m_service->handle("POST", QStringLiteral("/echo"),
                      [](const NuvvTest::LoggedRequest& request) { return TestAnswer::withStatus(200, request.body); });
    QVERIFY(m_service->start());

    RawConnection unsigned_(m_service->port());
    // The head alone, the body withheld: the answer cannot wait for it.
    QVERIFY(unsigned_.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n"));
    QByteArray body;
    QCOMPARE(unsigned_.readAnswer(promptMs, &body), 401);
    QCOMPARE(body, QByteArray("{\"error\":\"no token\"}"));
    QVERIFY(unsigned_.closedBy(promptMs));
    QCOMPARE(m_service->requestCount(QStringLiteral("/echo")), 0);

    RawConnection signed_(m_service->port());
    QVERIFY(signed_.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: yes\r\nContent-Length: 2\r\n\r\nok"));
    QCOMPARE(signed_.readAnswer(promptMs, &body), 200);
    QCOMPARE(body, QByteArray("ok"));
}

NUVV_TEST_GUILESS_MAIN(TestHttpService)

#include "tst_httpservice.moc"

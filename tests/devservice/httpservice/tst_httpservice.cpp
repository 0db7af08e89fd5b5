#include "peakmemory.h"
#include "support/devservice/slowhttpclients.h"
#include "testcertificates.h"
#include "testmain.h"
#include "testservice.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using NuvvTest::RawConnection;
using NuvvTest::SlowClients;
using NuvvTest::SlowRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;
using NuvvTest::allowOpenFiles;
using NuvvTest::slowHandshake;
using NuvvTest::slowRequest;

namespace {

constexpr qint64 bodyLimit = 8 * 1024 * 1024;
// Every refusal comes well before the service's read timeout (5 s).
constexpr int promptMs = 1500;

QByteArray post(const QByteArray& body)
{
    return "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

void addSlowRequestRows()
{
    QTest::addColumn<bool>("inBody");
    QTest::newRow("header lines") << false;
    QTest::newRow("body bytes") << true;
}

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
    void slowHeadsTakeNoThread_data();
    void slowHeadsTakeNoThread();
    void slowHeadsPastTheWaitingRoomEndOldestFirst();
    void idleConnectionsGiveWayToWaitingOnes();
    void slowBodiesGiveWayToWaitingConnections_data();
    void slowBodiesGiveWayToWaitingConnections();

private:
    void expectServing();
    // A new service in place of the suite's, set up by `configure`, answering POST /echo
    // with its body.
    bool restartEchoService(const std::function<void(TestService&)>& configure, bool https = false);
    // {"next":1} posted to /echo through Qt's network stack, taking any certificate.
    std::unique_ptr<QNetworkReply> postNext(QNetworkAccessManager& network) const;

    QTemporaryDir m_certificateFolder;
    NuvvTest::TestCertificates m_certificates;
    bool m_certificatesMade = false;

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

bool TestHttpService::restartEchoService(const std::function<void(TestService&)>& configure, bool https)
{
    m_service.reset(new TestService);
    configure(*m_service);
    m_service->handle("POST", QStringLiteral("/echo"),
                      [](const NuvvTest::LoggedRequest& request) { return TestAnswer::withStatus(200, request.body); });
    if (!https)
        return m_service->start();
    m_certificatesMade = m_certificatesMade || m_certificates.create(m_certificateFolder.path());
    return m_certificatesMade && m_service->startHttps(m_certificates.serverCertificate(), m_certificates.serverKey());
}

std::unique_ptr<QNetworkReply> TestHttpService::postNext(QNetworkAccessManager& network) const
{
    QNetworkRequest request(m_service->origin().resolved(QUrl(QStringLiteral("/echo"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    request.setTransferTimeout(120000);
    return std::unique_ptr<QNetworkReply>(network.post(request, QByteArray("{\"next\":1}")));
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
    QVERIFY(restartEchoService([](TestService& service) { service.setReadTimeout(300); }));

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
    QVERIFY(restartEchoService([](TestService& service) { service.setRequestDeadlines(500, 1000); }));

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
    for (const bool inBody : {false, true}) {
        const SlowRequest slow = slowRequest(inBody);
        QTest::newRow(inBody ? "body bytes" : "header lines") << slow.start << slow.trickle << false;
    }
    // Over HTTPS a slow client is slow in TLS itself: a plain request fails its handshake.
    QTest::newRow("https handshake") << slowHandshake().start << slowHandshake().trickle << true;
}

// Five hundred slow clients against 32 threads: those that wait for a thread have their
// deadlines running all the same, and those served give way, too slow for a thread others
// wait for (bodies would otherwise hold theirs up to the whole request's deadline). A
// request that comes after them is answered within its own deadline (2 s), over HTTPS too.
void TestHttpService::slowClientsPastTheThreadsHoldNoRequestUp()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, trickle);
    QFETCH(bool, https);
    constexpr int headMs = 2000;
    QVERIFY(restartEchoService(
        [](TestService& service) {
            service.setLargestConnectionThreads(32);
            service.setRequestDeadlines(headMs, 2 * headMs);
        },
        https));

    SlowClients clients(m_service->port(), 500, {start, trickle}, 200);
    QVERIFY(clients.allConnected());
    // The new request is well within its deadline when those queued before it reach theirs.
    QTest::qWait(headMs * 3 / 4);

    QElapsedTimer clock;
    clock.start();
    QNetworkAccessManager network;
    const std::unique_ptr<QNetworkReply> reply = postNext(network);
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 4 * headMs));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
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

void TestHttpService::slowHeadsTakeNoThread_data()
{
    QTest::addColumn<bool>("https");
    QTest::newRow("header lines") << false;
    QTest::newRow("https handshake") << true;
}

// Six hundred clients whose heads come a piece a second, against eight threads and a head
// deadline far past the wait below: they wait without threads, and a request that comes
// after them is answered as soon as it is there.
void TestHttpService::slowHeadsTakeNoThread()
{
    QFETCH(bool, https);
    constexpr int slowCount = 600;
    QVERIFY(allowOpenFiles(3 * slowCount));
    QVERIFY(restartEchoService(
        [](TestService& service) {
            service.setLargestConnectionThreads(8);
            service.setRequestDeadlines(300000, 600000);
            service.setReadTimeout(300000);
        },
        https));
    SlowClients clients(m_service->port(), slowCount, https ? slowHandshake() : slowRequest(false), 1000);
    QVERIFY(clients.allConnected());

    QNetworkAccessManager network;
    const std::unique_ptr<QNetworkReply> reply = postNext(network);
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 120000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->readAll(), QByteArray("{\"next\":1}"));
    QCOMPARE(clients.endedByTheService(), 0);
}

// Past the connections that may wait for their heads, those that waited longest end; the
// others wait on, and a new request is answered.
void TestHttpService::slowHeadsPastTheWaitingRoomEndOldestFirst()
{
    QVERIFY(restartEchoService([](TestService& service) {
        service.setLargestWaitingConnections(50);
        service.setRequestDeadlines(300000, 600000);
        service.setReadTimeout(300000);
    }));
    SlowClients oldest(m_service->port(), 100, slowRequest(false), 1000);
    QVERIFY(oldest.allConnected());
    QTRY_COMPARE_WITH_TIMEOUT(oldest.endedByTheService(), 50, 30000);
    SlowClients newest(m_service->port(), 50, slowRequest(false), 1000);
    QVERIFY(newest.allConnected());
    QTRY_COMPARE_WITH_TIMEOUT(oldest.endedByTheService(), 100, 30000);
    QCOMPARE(newest.endedByTheService(), 0);

    RawConnection next(m_service->port());
    QVERIFY(next.connected());
    QVERIFY(next.send(post("{\"next\":1}")));
    QCOMPARE(next.readAnswer(30000), 200);
    // The new request may have waited a moment itself, in place of the slow client there longest.
    QVERIFY(newest.endedByTheService() <= 1);
}

// Kept-alive connections with nothing to ask hold every thread, with a keep-alive time far
// past the wait below: a new connection is answered all the same, the idle ones ending.
void TestHttpService::idleConnectionsGiveWayToWaitingOnes()
{
    constexpr int threads = 4;
    QVERIFY(restartEchoService([](TestService& service) {
        service.setLargestConnectionThreads(threads);
        service.setKeepAliveTimeout(300);
    }));
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < threads; ++i) {
        idle.push_back(std::make_unique<RawConnection>(m_service->port()));
        QVERIFY(idle.back()->send(post("{}")));
        QCOMPARE(idle.back()->readAnswer(promptMs), 200);
    }

    RawConnection next(m_service->port());
    QVERIFY(next.send(post("{\"next\":1}")));
    QByteArray body;
    QCOMPARE(next.readAnswer(60000, &body), 200);
    QCOMPARE(body, QByteArray("{\"next\":1}"));
    QVERIFY(std::any_of(idle.begin(), idle.end(), [](const auto& connection) { return connection->ended(); }));
}

void TestHttpService::slowBodiesGiveWayToWaitingConnections_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("pausing") << 1000;
    // Never pausing long, yet far too slow for a thread others wait for.
    QTest::newRow("trickling") << 100;
}

// Bodies that come a byte at a time hold every thread, with deadlines far past the wait
// below: while a new connection waits for a thread, they end with 408.
void TestHttpService::slowBodiesGiveWayToWaitingConnections()
{
    QFETCH(int, pauseMs);
    constexpr int threads = 4;
    QVERIFY(restartEchoService([](TestService& service) {
        service.setLargestConnectionThreads(threads);
        service.setRequestDeadlines(300000, 600000);
        service.setReadTimeout(300000);
    }));
    SlowClients slow(m_service->port(), threads, slowRequest(true), pauseMs);
    QVERIFY(slow.allConnected());
    // Their heads are whole at once: they hold every thread before the next one comes.
    QTRY_COMPARE(m_service->busyConnectionThreads(), threads);

    RawConnection next(m_service->port());
    QVERIFY(next.send(post("{\"next\":1}")));
    QByteArray body;
    QCOMPARE(next.readAnswer(60000, &body), 200);
    QCOMPARE(body, QByteArray("{\"next\":1}"));
    QCOMPARE(m_service->requestCount(QStringLiteral("/echo")), 1);
}

NUVV_TEST_GUILESS_MAIN(TestHttpService)

#include "tst_httpservice.moc"

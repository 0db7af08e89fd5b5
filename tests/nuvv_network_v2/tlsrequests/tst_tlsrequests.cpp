/*
 * Checks which server certificates the HTTP requests accept, using a real local HTTPS service and
 * a ping request. The service URL and the extra authority are handed over through environment
 * variables, which are set before a session is created and removed after each function. Most of
 * the work goes through ping, which sends one request without retries and reports how it ended.
 * The last function instead starts the test service as a separate program, reads its port from its
 * output and lets a request retry against it.
 */
#include "logcapture.h"
#include "requests/webpingrequest.h"
#include "sessionmanager.h"
#include "testcertificates.h"
#include "testenvironment.h"
#include "testmain.h"
#include "testservice.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QString pingPath = QStringLiteral("/conectivitiycheck");

} // namespace

// The authority of ZUBB_SERVICE_CA joins the process-wide TLS configuration once
// installed, so the functions run in this order: untrusted first.
class TestTlsRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void unknownAuthorityFailsTheRequest();
    void testAuthorityIsTrustedThroughTheOverride();
    void selfSignedCertificateFails();
    void serviceProcessAnswersItsScript();

private:
    // Sends one ping to `service` and returns the request's end.
    bool ping(const TestService& service, QNetworkReply::NetworkError* error, int* status);

    // Created once in initTestCase and used by the functions that run the service in this process,
    // so their server certificates come from one authority.
    NuvvTest::TestCertificates m_certificates;
};

// A failure here makes Qt Test skip the other functions, which could not start an HTTPS service
// without these files.
void TestTlsRequests::initTestCase()
{
    QString error;
    QVERIFY2(m_certificates.create(NuvvTest::TestEnvironment::root() + QStringLiteral("/certs"), &error),
             qPrintable(error));
}

// Also runs after a failed function, so no URL or authority variable reaches the next one. An
// authority that was already installed stays in the process.
void TestTlsRequests::cleanup()
{
    qunsetenv("ZUBB_SERVICE_URL");
    qunsetenv("ZUBB_SERVICE_CA");
}

bool TestTlsRequests::ping(const TestService& service, QNetworkReply::NetworkError* error, int* status)
{
    // Set before the session is built, so that the session and its request are directed to this
    // service's port.
    qputenv("ZUBB_SERVICE_URL", service.origin().toString().toUtf8());
    SessionManager session(BackendServerEnvironment::LiveBackend, QStringLiteral("agent"));
    WebPingRequest request(&session);
    // Without retries the first failure is final, and replyFailed arrives at once instead of after
    // a series of delays.
    request.setRetryCount(0);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    request.sendRequest();
    // Ends with whichever signal comes first. On a timeout the function returns before it writes
    // to error and status, so the caller's starting values remain.
    if (!QTest::qWaitFor([&] { return ready.count() + failed.count() > 0; }, 10000))
        return false;
    *error = request.networkError();
    *status = request.httpStatusCode();
    return ready.count() == 1 && failed.count() == 0;
}

void TestTlsRequests::unknownAuthorityFailsTheRequest()
{
    TestService service;
    QVERIFY(service.startHttps(m_certificates.serverCertificate(), m_certificates.serverKey()));
    service.script("GET", pingPath, {TestAnswer::withStatus(204)});

    NuvvTest::LogCapture log;
    // Starts as the opposite of the expected error: if ping merely timed out, NoError would remain
    // and the comparison below would fail. The next test starts from UnknownNetworkError for the
    // same reason.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = -1;
    QVERIFY(!ping(service, &error, &status));
    QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);
    // The handshake fails before any HTTP is sent, so the service has no request to log.
    QCOMPARE(service.requestCount(pingPath), 0);
    QVERIFY(log.messages().join(QLatin1Char('\n')).contains(QLatin1String("[FAILED] Request")));
}

void TestTlsRequests::testAuthorityIsTrustedThroughTheOverride()
{
    TestService service;
    QVERIFY(service.startHttps(m_certificates.serverCertificate(), m_certificates.serverKey()));
    service.script("GET", pingPath, {TestAnswer::withStatus(204)});
    qputenv("ZUBB_SERVICE_CA", m_certificates.authorityCertificate().toUtf8());

    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    int status = -1;
    QVERIFY(ping(service, &error, &status));
    QCOMPARE(error, QNetworkReply::NoError);
    QCOMPARE(status, 204);
    QCOMPARE(service.requestCount(pingPath), 1);
}

void TestTlsRequests::selfSignedCertificateFails()
{
    TestService service;
    QVERIFY(service.startHttps(m_certificates.selfSignedCertificate(), m_certificates.selfSignedKey()));
    service.script("GET", pingPath, {TestAnswer::withStatus(204)});
    // The test authority is trusted here, yet the certificate is not signed by it. The failure
    // shows that the override admits that authority and does not switch verification off.
    qputenv("ZUBB_SERVICE_CA", m_certificates.authorityCertificate().toUtf8());

    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = -1;
    QVERIFY(!ping(service, &error, &status));
    QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);
    QCOMPARE(service.requestCount(pingPath), 0);
}

void TestTlsRequests::serviceProcessAnswersItsScript()
{
    const QString folder = NuvvTest::TestEnvironment::root() + QStringLiteral("/process");
    QVERIFY(QDir().mkpath(folder));
    QFile script(folder + QStringLiteral("/script.json"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Two answers for one path, used in turn: the first attempt gets 503 and the retry 204.
    script.write(R"({"routes": [{"method": "GET", "path": "/conectivitiycheck",
                    "answers": [{"status": 503}, {"status": 204}]}]})");
    // Writes the buffered text to disk before the service program is started and reads the file.
    script.close();

    QProcess process;
    process.start(QStringLiteral(TEST_SERVICE_PROGRAM),
                  {QStringLiteral("--https"), folder + QStringLiteral("/certs"), QStringLiteral("--script"),
                   script.fileName(), QStringLiteral("--lifetime"), QStringLiteral("60")});
    QVERIFY(process.waitForStarted());
    // The program prints its port as the first line of output. Waiting for a whole line keeps a
    // partly written number from being read.
    QVERIFY(QTest::qWaitFor([&] { return process.canReadLine(); }, 30000));
    const int port = process.readLine().trimmed().toInt();
    // toInt gives 0 for text that is not a number, so this also catches any other first line.
    QVERIFY(port > 0);

    qputenv("ZUBB_SERVICE_URL", QByteArray("https://127.0.0.1:") + QByteArray::number(port));
    qputenv("ZUBB_SERVICE_CA", (folder + QStringLiteral("/certs/ca.pem")).toUtf8());
    SessionManager session(BackendServerEnvironment::LiveBackend, QStringLiteral("agent"));
    WebPingRequest request(&session);
    // Allows one retry after 100 ms, just enough to get past the scripted 503 to the 204.
    request.setRetryDelays({100});
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(10000));
    QCOMPARE(request.httpStatusCode(), 204);

    // Closing its input stops the service; its output logged both requests.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    // Compares whole lines of the output, one for the 503 and one for the 204. It is read after
    // the process has ended, so no line is still to come.
    QCOMPARE(lines.count("GET /conectivitiycheck"), 2);
}

NUVV_TEST_GUILESS_MAIN(TestTlsRequests)
#include "tst_tlsrequests.moc"

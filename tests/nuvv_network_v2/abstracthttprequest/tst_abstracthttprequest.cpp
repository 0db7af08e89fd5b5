/*
 * Sends ProbeRequests through a SessionManager to a local TestService and checks headers, retries,
 * timeouts, aborts, token exchange and the thread that parses. A test scripts the answers for a
 * fresh path, sends, waits on signal spies and then compares what the service logged. newSession()
 * must come before any request that needs a session, and giveToken() signs in where a token
 * matters. initTestCase() passes the service address and the time scale through the environment,
 * so the expected delays here are the nominal ones divided by ten.
 */
#include "logcapture.h"
#include "support/network/proberequest.h"
#include "testmain.h"
#include "testservice.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;
using Type = AbstractHttpRequest::RequestType;

namespace {

// The requests are given just the part after this prefix, while scripts and log look-ups need the
// whole path.
const QString accountBase = QStringLiteral("/v3/account");
const QString signInPath = QStringLiteral("/v3/authentication/signin4");
const QString userAgent = QStringLiteral("TALK;test;1;2;3");
// Long timers run ten times faster here.
constexpr int timeScale = 10;

// The token goes in unescaped, so it must not hold quotes or backslashes. For "old" the result is
// {"account": {"token": "old"}}.
QByteArray tokenReply(const QByteArray& token)
{
    return "{\"account\": {\"token\": \"" + token + "\"}}";
}

} // namespace

class TestAbstractHttpRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void headersPerType_data();
    void headersPerType();
    void failuresAreRetriedUpToTheCount_data();
    void failuresAreRetriedUpToTheCount();
    void retryDelaysGrowWithinAFifth();
    void negativeCountRetriesUntilSuccess();
    void notModifiedCountsAsUnchanged();
    void eTagComparison_data();
    void eTagComparison();
    void unauthenticatedTypesRetryAfter401_data();
    void unauthenticatedTypesRetryAfter401();
    void noTrafficStatesFailAtOnce_data();
    void noTrafficStatesFailAtOnce();
    void timeoutRepeatsWithoutAborting();
    void setTimeoutAppliesOnlyWhileIdle();
    void abortEndsARunningRequestWithoutRetry();
    void abortEndsARequestWaitingForItsRetry();
    void parseRunsOnThePoolOrTheGuiThread_data();
    void parseRunsOnThePoolOrTheGuiThread();
    void failedGuiParseEndsInFailureOnly();
    void requestWithoutSessionFails();
    void oneTokenExchangeRetriesOnlyTheRefusedRequests();
    void rejectedTokenExchangeFailsTheWaitingRequests();
    void abortAllRequestsEndsEveryLiveRequest();
    void sendOnceActsOnceAndLetsGo_data();
    void sendOnceActsOnceAndLetsGo();
    void sendOnceLetsGoWhenTheContextDiesFirst();

private:
    // Replaces the session of the fixture, so a pointer from an earlier call is dangling
    // afterwards. The fixture keeps ownership.
    SessionManager* newSession(SessionManager::SessionState state = SessionManager::Connected);
    // Signs the session's token in through the service.
    void giveToken(SessionManager* session, const QByteArray& token);

    // One service runs for the whole suite. It is declared before the session and therefore
    // destroyed after it.
    TestService m_service;
    std::unique_ptr<SessionManager> m_session;
    // Not reset between tests, so a path is used once in the whole run and a late request of an
    // earlier test cannot disturb a count.
    int m_pathCounter = 0;
    QString nextPath() { return QStringLiteral("/probe%1").arg(++m_pathCounter); }
};

void TestAbstractHttpRequest::initTestCase()
{
    // The service has to run before its origin is read for the environment below. If it does not
    // start, Qt Test skips the remaining tests.
    QVERIFY(m_service.start());
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    qputenv("ZUBB_TIME_SCALE", QByteArray::number(timeScale));
    QCoreApplication::setApplicationVersion(QStringLiteral("15.0.0"));
}

void TestAbstractHttpRequest::init()
{
    // Request counts start from zero in each test, without the sign-ins of the test before.
    m_service.clearLog();
}

void TestAbstractHttpRequest::cleanup()
{
    // Answers that a test left stalled are released before the session goes, so none is held over
    // into the next test.
    m_service.releaseStalled();
    m_session.reset();
}

SessionManager* TestAbstractHttpRequest::newSession(SessionManager::SessionState state)
{
    m_session.reset(new SessionManager(BackendServerEnvironment::LiveBackend, userAgent));
    m_session->setSessionState(state);
    return m_session.get();
}

// Scripts one good sign-in answer and runs a real refresh, so the service log holds one sign-in
// afterwards. A failed check leaves just this helper, and the calling test goes on.
void TestAbstractHttpRequest::giveToken(SessionManager* session, const QByteArray& token)
{
    m_service.script("POST", signInPath, {TestAnswer::withStatus(200, tokenReply(token))});
    session->setUsername(QStringLiteral("alice"));
    session->setPassword(QStringLiteral("secret"));
    // The spy is created before the refresh so that the signal cannot be missed.
    QSignalSpy refreshed(session, &SessionManager::tokenRefreshed);
    session->refreshToken();
    QVERIFY(refreshed.wait(5000));
    QCOMPARE(session->authToken(), QString::fromUtf8(token));
}

void TestAbstractHttpRequest::headersPerType_data()
{
    // The types travel as int, which QFETCH can handle without a registered enum.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("accept");
    QTest::addColumn<bool>("authorised");
    QTest::addColumn<QByteArray>("expectedContentType");
    QTest::addColumn<QByteArray>("expectedAccept");

    const QString json = QStringLiteral("application/json");
    // With a JSON content type and no Accept of its own, a request is expected to ask for JSON as
    // well.
    QTest::newRow("roster") << int(Type::Roster) << json << QString() << true << QByteArray("application/json")
                            << QByteArray("application/json");
    QTest::newRow("consent") << int(Type::ConsentConfirmation) << json << QString() << true
                             << QByteArray("application/json") << QByteArray("application/json");
    QTest::newRow("avatar delete") << int(Type::AvatarDelete) << QString() << QString() << true << QByteArray()
                                   << QByteArray();
    // An Accept that is given stands by itself and is not derived from the content type.
    QTest::newRow("own accept") << int(Type::AvatarUpload) << QStringLiteral("image/png") << json << true
                                << QByteArray("image/png") << QByteArray("application/json");
    QTest::newRow("accept only") << int(Type::Accounts) << QString() << json << true << QByteArray()
                                 << QByteArray("application/json");
    // From here on the types carry no token, even though the session has one.
    QTest::newRow("authentication") << int(Type::Authentication) << json << QString() << false
                                    << QByteArray("application/json") << QByteArray("application/json");
    QTest::newRow("web ping") << int(Type::WebPing) << json << QString() << false << QByteArray("application/json")
                              << QByteArray("application/json");
    QTest::newRow("gif service") << int(Type::GiphyStickers) << json << QString() << false
                                 << QByteArray("application/json") << QByteArray("application/json");
    QTest::newRow("file download") << int(Type::FileDownload) << QString() << QString() << false << QByteArray()
                                   << QByteArray();
    QTest::newRow("cloud upload") << int(Type::S3UploadMedia) << QString() << QString() << false << QByteArray()
                                  << QByteArray();
}

void TestAbstractHttpRequest::headersPerType()
{
    QFETCH(int, type);
    QFETCH(QString, contentType);
    QFETCH(QString, accept);
    QFETCH(bool, authorised);
    QFETCH(QByteArray, expectedContentType);
    QFETCH(QByteArray, expectedAccept);

    SessionManager* session = newSession();
    // The token holds a plus, a slash and an equals sign to show that it reaches the header
    // unchanged.
    giveToken(session, "tok+en/1=");
    const QString path = nextPath();
    m_service.script("GET", accountBase + path, {TestAnswer::withStatus(200, "{}")});

    // Two rounds on one path, first without a stored tag and then with one. The single scripted
    // answer serves both.
    for (const QByteArray& etag : {QByteArray(), QByteArray("W/\"v7\"")}) {
        // Drops the sign-in and the previous round from the log, so exactly one request must be
        // found below.
        m_service.clearLog();
        ProbeRequest request(session, type, path, contentType, accept);
        QCOMPARE(AbstractHttpRequest::isAuthorisedType(type), authorised);
        request.setETag(etag);
        QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
        request.sendRequest();
        QVERIFY(ready.wait(5000));

        const QList<NuvvTest::LoggedRequest> seen = m_service.requests(accountBase + path);
        QCOMPARE(seen.size(), 1);
        const NuvvTest::LoggedRequest& sent = seen.first();
        QCOMPARE(sent.header("User-Agent"), userAgent.toUtf8());
        QCOMPARE(sent.hasHeader("Authorization"), authorised);
        if (authorised)
            QCOMPARE(sent.header("Authorization"), QByteArray("NUVVAUTH: tok+en/1="));
        QCOMPARE(sent.header("Content-Type"), expectedContentType);
        // Presence is checked apart from the value, because a missing header and an empty one
        // would compare equal.
        QCOMPARE(sent.hasHeader("Accept"), !expectedAccept.isEmpty());
        QCOMPARE(sent.header("Accept"), expectedAccept);
        QCOMPARE(sent.hasHeader("If-None-Match"), !etag.isEmpty());
        QCOMPARE(sent.header("If-None-Match"), etag);
    }
}

void TestAbstractHttpRequest::failuresAreRetriedUpToTheCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("sends");
    // The count -2 is a mark of this table: the test then leaves the request's own retry count
    // alone. Six sends are the first one and five retries.
    QTest::newRow("default count") << -2 << 6;
    QTest::newRow("no retry") << 0 << 1;
    QTest::newRow("two retries") << 2 << 3;
}

void TestAbstractHttpRequest::failuresAreRetriedUpToTheCount()
{
    QFETCH(int, count);
    QFETCH(int, sends);

    SessionManager* session = newSession();
    const QString path = nextPath();
    m_service.script("GET", accountBase + path, {TestAnswer::withStatus(500, "{\"error\": 1}")});
    ProbeRequest request(session, Type::Roster, path);
    // Lets -1 and above through to the request; the mark -2 stops here.
    if (count >= -1)
        request.setRetryCount(count);
    // The list has one entry, yet the default row needs five retries, so the last delay has to
    // serve for the further ones too.
    request.setRetryDelays({1000}); // 100 ms at this time scale
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    request.sendRequest();

    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(m_service.requestCount(accountBase + path), sends);
    QCOMPARE(request.networkError(), QNetworkReply::InternalServerError);
    QCOMPARE(request.httpStatusCode(), 500);
    // Nothing follows the final failure.
    QTest::qWait(300);
    // The 300 ms above are longer than a retry delay of 100 ms stretched by a fifth, so another
    // attempt would have shown up in the count.
    QCOMPARE(m_service.requestCount(accountBase + path), sends);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ready.count(), 0);
}

void TestAbstractHttpRequest::retryDelaysGrowWithinAFifth()
{
    SessionManager* session = newSession();
    const QString path = nextPath();
    m_service.script("GET", accountBase + path, {TestAnswer::withStatus(503)});
    ProbeRequest request(session, Type::Roster, path);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    request.sendRequest();
    // The nominal delays add up to 46 s, or 4.6 s at this scale and about 5.5 s if each is a fifth
    // longer, well within the limit.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);

    const QList<NuvvTest::LoggedRequest> sent = m_service.requests(accountBase + path);
    QCOMPARE(sent.size(), 6);
    // The default delays double up to 16 s and then stay there; five of them separate the six
    // sends.
    const int delays[] = {2000, 4000, 8000, 16000, 16000};
    for (int i = 0; i < 5; ++i) {
        const double delay = delays[i] / double(timeScale);
        // Measured between arrivals at the service, so a gap also contains the time of the failed
        // answer.
        const qint64 gap = sent.at(i + 1).receivedMs - sent.at(i).receivedMs;
        // Timers may fire up to 5 % early; the upper margin covers a busy machine (the
        // exact upper bound of the draw is shown by the retry timer's own test).
        QVERIFY2(gap >= delay * 0.8 * 0.95 - 2 && gap <= delay * 1.2 + 1000,
                 qPrintable(QStringLiteral("retry %1 came after %2 ms").arg(i + 1).arg(gap)));
    }
}

void TestAbstractHttpRequest::negativeCountRetriesUntilSuccess()
{
    SessionManager* session = newSession();
    const QString path = nextPath();
    QList<TestAnswer> answers;
    // Eight failures, 500 and 502 in turn, are more than the default count would survive; the
    // ninth answer succeeds.
    for (int i = 0; i < 8; ++i)
        answers << TestAnswer::withStatus(i % 2 ? 502 : 500);
    answers << TestAnswer::withStatus(200, "done");
    m_service.script("GET", accountBase + path, answers);

    ProbeRequest request(session, Type::Roster, path);
    // A count of -1 means no limit, unlike 0, which means no retry.
    request.setRetryCount(-1);
    request.setRetryDelays({1000});
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    request.sendRequest();
    QVERIFY(ready.wait(10000));
    QCOMPARE(m_service.requestCount(accountBase + path), 9);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(request.parsed(), QByteArray("done"));
}

void TestAbstractHttpRequest::notModifiedCountsAsUnchanged()
{
    SessionManager* session = newSession();
    const QString path = nextPath();
    TestAnswer notModified = TestAnswer::withStatus(304);
    // A 304 answer has no body, so it gets no content type either.
    notModified.contentType.clear();
    notModified.header("ETag", "W/\"rates-42\"");
    m_service.script("GET", accountBase + path, {notModified});

    ProbeRequest request(session, Type::CallRates, path);
    request.setETag("W/\"rates-42\"");
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    request.sendRequest();
    // Unchanged data is reported as success, so an owner has to look at the status code or the tag
    // to tell it from new data.
    QVERIFY(ready.wait(5000));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(request.httpStatusCode(), 304);
    // The parser still runs once, on an empty body, and therefore has to cope with one.
    QCOMPARE(request.parseCount(), 1);
    QCOMPARE(request.parsed(), QByteArray());
    // The tags match with and without the weak mark W/, whichever side carries it.
    QVERIFY(request.isETagEqual("W/\"rates-42\""));
    QVERIFY(request.isETagEqual("\"rates-42\""));
    QVERIFY(!request.isETagEqual("\"rates-41\""));
    QCOMPARE(m_service.requests(accountBase + path).first().header("If-None-Match"), QByteArray("W/\"rates-42\""));
}

void TestAbstractHttpRequest::eTagComparison_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("equal");
    // The weak mark is ignored on either side, but the quoted text itself must match exactly,
    // including its case.
    QTest::newRow("strong both") << QByteArray("\"a1\"") << QByteArray("\"a1\"") << true;
    QTest::newRow("weak received") << QByteArray("W/\"a1\"") << QByteArray("\"a1\"") << true;
    QTest::newRow("weak stored") << QByteArray("\"a1\"") << QByteArray("W/\"a1\"") << true;
    QTest::newRow("different") << QByteArray("\"a2\"") << QByteArray("\"a1\"") << false;
    QTest::newRow("case matters") << QByteArray("\"A1\"") << QByteArray("\"a1\"") << false;
    // A reply without a tag cannot say that nothing changed.
    QTest::newRow("no tag, nothing stored") << QByteArray() << QByteArray() << false;
    QTest::newRow("no tag") << QByteArray() << QByteArray("\"a1\"") << false;
}

void TestAbstractHttpRequest::eTagComparison()
{
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, stored);

    SessionManager* session = newSession();
    const QString path = nextPath();
    TestAnswer answer = TestAnswer::withStatus(200, "[]");
    // An empty tag in the table means that the answer has no ETag header at all.
    if (!received.isEmpty())
        answer.header("ETag", received);
    m_service.script("GET", accountBase + path, {answer});

    ProbeRequest request(session, Type::Countries, path);
    // Before a reply has come nothing compares as equal, not even in the rows that end up equal.
    QVERIFY(!request.isETagEqual(stored));
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(5000));
    // QTEST compares with the column "equal" of the current row.
    QTEST(request.isETagEqual(stored), "equal");
}

void TestAbstractHttpRequest::unauthenticatedTypesRetryAfter401_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    // For these types 401 and 403 are ordinary failures: the request sends no session token, so a
    // new one could not help.
    QTest::newRow("authentication 401") << int(Type::Authentication) << 401;
    QTest::newRow("web ping 401") << int(Type::WebPing) << 401;
    QTest::newRow("gif service 403") << int(Type::GiphyStickers) << 403;
    QTest::newRow("file download 401") << int(Type::FileDownload) << 401;
    QTest::newRow("cloud upload 403") << int(Type::S3UploadMedia) << 403;
}

void TestAbstractHttpRequest::unauthenticatedTypesRetryAfter401()
{
    QFETCH(int, type);
    QFETCH(int, status);

    SessionManager* session = newSession();
    const QString path = nextPath();
    m_service.script("GET", accountBase + path, {TestAnswer::withStatus(status)});
    // A working sign-in is scripted so that a token exchange would go through and be logged; the
    // count of 0 at the end rules it out.
    m_service.script("POST", signInPath, {TestAnswer::withStatus(200, tokenReply("unused"))});

    ProbeRequest request(session, type, path);
    // One retry gives the two sends checked below and shows that the refusal goes down the normal
    // retry path.
    request.setRetryCount(1);
    request.setRetryDelays({1000});
    QSignalSpy unauthorised(&request, &AbstractHttpRequest::replyUnauthorized);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    request.sendRequest();
    QVERIFY(failed.wait(5000));
    QCOMPARE(unauthorised.count(), 0);
    QCOMPARE(m_service.requestCount(accountBase + path), 2);
    QCOMPARE(m_service.requestCount(signInPath), 0);
}

void TestAbstractHttpRequest::noTrafficStatesFailAtOnce_data()
{
    QTest::addColumn<int>("state");
    // In these three states ordinary requests must not reach the network.
    QTest::newRow("not reachable") << int(SessionManager::NotReachable);
    QTest::newRow("checking") << int(SessionManager::CheckingReachability);
    QTest::newRow("reconnecting") << int(SessionManager::ReconnectingToJabber);
}

void TestAbstractHttpRequest::noTrafficStatesFailAtOnce()
{
    QFETCH(int, state);
    SessionManager* session = newSession(SessionManager::SessionState(state));
    const QString path = nextPath();
    // A good answer is scripted, so a request that slipped through would succeed and would not be
    // mistaken for a blocked one.
    m_service.script("GET", accountBase + path, {TestAnswer::withStatus(204)});

    ProbeRequest blocked(session, Type::Roster, path);
    QSignalSpy blockedFailed(&blocked, &AbstractHttpRequest::replyFailed);
    QSignalSpy blockedTimeout(&blocked, &AbstractHttpRequest::replyTimeout);
    {
        NuvvTest::LogCapture log;
        blocked.sendRequest();
        // The failure may come through the event loop after sendRequest() returns, hence the wait
        // inside the scope of the log capture.
        QTRY_COMPARE(blockedFailed.count(), 1);
        QVERIFY(log.messages().join(QLatin1Char('\n')).contains(QLatin1String("No internet connection")));
    }
    // A blocked request ends with the same error code as an aborted one.
    QCOMPARE(blocked.networkError(), QNetworkReply::OperationCanceledError);

    // The connectivity check alone goes out (on a loaded machine it may time out and be
    // sent again, so only the blocked request's path is counted exactly).
    const QString pingPath = nextPath();
    m_service.script("GET", accountBase + pingPath, {TestAnswer::withStatus(204)});
    ProbeRequest ping(session, Type::WebPing, pingPath);
    QSignalSpy pingReady(&ping, &AbstractHttpRequest::replyReady);
    ping.sendRequest();
    QVERIFY(pingReady.wait(5000));
    QCOMPARE(ping.httpStatusCode(), 204);
    // Looked up after the ping has made its round trip, which gives a wrongly sent request time to
    // appear in the log.
    QCOMPARE(m_service.requestCount(accountBase + path), 0);
    QVERIFY(m_service.requestCount(accountBase + pingPath) >= 1);
    QCOMPARE(blockedFailed.count(), 1);
    QCOMPARE(blockedTimeout.count(), 0);
}

void TestAbstractHttpRequest::timeoutRepeatsWithoutAborting()
{
    SessionManager* session = newSession();
    const QString path = nextPath();
    TestAnswer stalled = TestAnswer::withStatus(200, "late");
    // The service takes the request but holds its answer back until releaseStalled().
    stalled.stall = true;
    m_service.script("GET", accountBase + path, {stalled});

    ProbeRequest request(session, Type::Roster, path);
    request.setTimeout(1000); // 100 ms at this time scale
    QCOMPARE(request.timeout(), 100);
    QSignalSpy timeouts(&request, &AbstractHttpRequest::replyTimeout);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    NuvvTest::LogCapture log;
    request.sendRequest();
    // The timer goes on firing while the reply is outstanding, so one request can report several
    // timeouts.
    QTRY_VERIFY_WITH_TIMEOUT(timeouts.count() >= 3, 5000);
    QCOMPARE(request.networkError(), QNetworkReply::TimeoutError);
    // A timeout is a notice and not an end: the request still runs, has not failed and has not
    // been sent again.
    QVERIFY(request.isRunning());
    QCOMPARE(failed.count(), 0);
    QCOMPARE(m_service.requestCount(accountBase + path), 1);
    QVERIFY(log.messages().filter(QStringLiteral(" timeout")).size() >= 3);

    m_service.releaseStalled();
    QVERIFY(ready.wait(5000));
    // The late answer counts as a full success and clears the timeout error.
    QCOMPARE(request.networkError(), QNetworkReply::NoError);
    const int expiries = timeouts.count();
    // Three timeout periods of 100 ms pass, enough to show that the timer stopped with the reply.
    QTest::qWait(300);
    QCOMPARE(timeouts.count(), expiries);
}

void TestAbstractHttpRequest::setTimeoutAppliesOnlyWhileIdle()
{
    SessionManager* session = newSession();
    const QString path = nextPath();
    TestAnswer stalled = TestAnswer::withStatus(200);
    stalled.stall = true;
    m_service.script("GET", accountBase + path, {stalled});

    ProbeRequest request(session, Type::Roster, path);
    // The default of 5000 ms is 500 ms at this scale.
    QCOMPARE(request.timeout(), 5000 / timeScale);
    // A negative value is ignored and the previous timeout stays.
    request.setTimeout(-1);
    QCOMPARE(request.timeout(), 5000 / timeScale);
    // This short value is kept as it is, whereas timeoutRepeatsWithoutAborting() sees 1000 become
    // 100.
    request.setTimeout(250);
    QCOMPARE(request.timeout(), 250);
    request.sendRequest();
    // The request is running now, so the new value must have no effect.
    request.setTimeout(900);
    QCOMPARE(request.timeout(), 250);
}

void TestAbstractHttpRequest::abortEndsARunningRequestWithoutRetry()
{
    SessionManager* session = newSession();
    const QString path = nextPath();
    TestAnswer stalled = TestAnswer::withStatus(200);
    stalled.stall = true;
    m_service.script("GET", accountBase + path, {stalled});

    ProbeRequest request(session, Type::Roster, path);
    // A retry would come after about 100 ms, so the 300 ms of waiting below would reveal one.
    request.setRetryDelays({1000});
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    // Aborts only after the service has the request, so that a reply is really under way.
    QTRY_COMPARE(m_service.requestCount(accountBase + path), 1);
    request.abort();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(request.networkError(), QNetworkReply::OperationCanceledError);
    QTest::qWait(300);
    QCOMPARE(m_service.requestCount(accountBase + path), 1);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ready.count(), 0);
}

void TestAbstractHttpRequest::abortEndsARequestWaitingForItsRetry()
{
    SessionManager* session = newSession();
    const QString path = nextPath();
    m_service.script("GET", accountBase + path, {TestAnswer::withStatus(500)});

    ProbeRequest request(session, Type::Roster, path);
    // At this scale the retry is about 3 s away, which leaves the abort ample time to fall into
    // the pause.
    request.setRetryDelays({30000});
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    request.sendRequest();
    // Not running and logged once means that the 500 has been handled and the retry timer is
    // ticking.
    QTRY_VERIFY(!request.isRunning() && m_service.requestCount(accountBase + path) == 1);
    QCOMPARE(failed.count(), 0);

    // Between two attempts the owner still hears the end.
    request.abort();
    // Compared without waiting: with no reply under way, abort() has to report the end before it
    // returns.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(request.networkError(), QNetworkReply::OperationCanceledError);
    // The request has already ended, so a second abort must not signal again.
    request.abort();
    QCOMPARE(failed.count(), 1);
}

void TestAbstractHttpRequest::parseRunsOnThePoolOrTheGuiThread_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("onGuiThread");
    // Types marked false have their reply parsed on another thread, so their parser must not touch
    // GUI objects.
    QTest::newRow("roster") << int(Type::Roster) << false;
    QTest::newRow("authentication") << int(Type::Authentication) << false;
    QTest::newRow("avatar delete") << int(Type::AvatarDelete) << true;
    QTest::newRow("avatar upload") << int(Type::AvatarUpload) << true;
    QTest::newRow("file download") << int(Type::FileDownload) << true;
    QTest::newRow("cloud upload") << int(Type::S3UploadMedia) << true;
    QTest::newRow("profile event") << int(Type::AnalyticsPersonalProfileEvent) << true;
    QTest::newRow("client event") << int(Type::AnalyticsClientEvent) << true;
    QTest::newRow("ad list") << int(Type::AdList) << false;
}

void TestAbstractHttpRequest::parseRunsOnThePoolOrTheGuiThread()
{
    QFETCH(int, type);
    QFETCH(bool, onGuiThread);

    SessionManager* session = newSession();
    const QString path = nextPath();
    // Status 201 shows that success is not limited to 200.
    m_service.script("GET", accountBase + path, {TestAnswer::withStatus(201, "{\"id\": 7}")});
    ProbeRequest request(session, type, path);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    request.sendRequest();
    QVERIFY(ready.wait(5000));
    QCOMPARE(request.parsed(), QByteArray("{\"id\": 7}"));
    // True when the parser ran on the thread of this test, which has to agree with the column in
    // both directions.
    QCOMPARE(request.parseThread() == QThread::currentThread(), onGuiThread);
    // Leaves time for a second signal, so the counts below show that the reply is reported once.
    QTest::qWait(50);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(failed.count(), 0);
}

void TestAbstractHttpRequest::failedGuiParseEndsInFailureOnly()
{
    SessionManager* session = newSession();
    const QString path = nextPath();
    m_service.script("GET", accountBase + path, {TestAnswer::withStatus(200, "not what was expected")});
    ProbeRequest request(session, Type::AvatarUpload, path);
    // Makes the probe's parser report failure although the transfer itself went well.
    request.failParse = true;
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    request.sendRequest();
    QVERIFY(failed.wait(5000));
    QTest::qWait(50);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ready.count(), 0);
    // The default retry count is in force, yet one send is expected: a reply that cannot be parsed
    // is not asked for again.
    QCOMPARE(m_service.requestCount(accountBase + path), 1);
}

void TestAbstractHttpRequest::requestWithoutSessionFails()
{
    ProbeRequest request(nullptr, Type::Roster, QStringLiteral("/nowhere"));
    // The base of the address comes from the session, so without one there is no address to build.
    QCOMPARE(request.url(), QString());
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    NuvvTest::LogCapture log;
    request.sendRequest();
    // The failure is signalled within sendRequest(), before control returns to the caller.
    QCOMPARE(failed.count(), 1);
    QVERIFY(log.messages().join(QLatin1Char('\n')).contains(QLatin1String("Bad request")));
    // Without a reply the status is -1 and headers are empty, so both can be asked for at any
    // time.
    QCOMPARE(request.httpStatusCode(), -1);
    QCOMPARE(request.rawHeader("ETag"), QByteArray());
}

void TestAbstractHttpRequest::oneTokenExchangeRetriesOnlyTheRefusedRequests()
{
    SessionManager* session = newSession();
    giveToken(session, "old");
    // Removes the first sign-in from the log, so the exchange counted later is the one caused by
    // the refusals.
    m_service.clearLog();

    // One request had already succeeded and is kept by its owner.
    const QString donePath = nextPath();
    m_service.script("GET", accountBase + donePath, {TestAnswer::withStatus(200, "{}")});
    ProbeRequest done(session, Type::Balance, donePath);
    QSignalSpy doneReady(&done, &AbstractHttpRequest::replyReady);
    done.sendRequest();
    QVERIFY(doneReady.wait(5000));

    TestAnswer slowToken = TestAnswer::withStatus(200, tokenReply("fresh"));
    // The slow answer keeps the exchange open long enough for all three refusals to arrive during
    // it.
    slowToken.delayMs = 300;
    m_service.script("POST", signInPath, {slowToken});
    // Set after the first sign-in, so the country in the body below shows that the exchange uses
    // current session data.
    session->setCountry(QStringLiteral("DE"));

    QList<QString> paths;
    // Requests and spies are QObjects, which cannot be copied or moved, so the vectors hold
    // pointers to them.
    std::vector<std::unique_ptr<ProbeRequest>> refused;
    std::vector<std::unique_ptr<QSignalSpy>> readySpies;
    std::vector<std::unique_ptr<QSignalSpy>> unauthorisedSpies;
    for (int i = 0; i < 3; ++i) {
        paths << nextPath();
        // The second request is refused with 403 and the others with 401, and both must lead to
        // the same exchange. Each path answers well at the second attempt.
        m_service.script("GET", accountBase + paths.last(),
                         {TestAnswer::withStatus(i == 1 ? 403 : 401), TestAnswer::withStatus(200, "{}")});
        refused.emplace_back(new ProbeRequest(session, Type::Roster, paths.last()));
        refused.back()->setRetryDelays({1000});
        readySpies.emplace_back(new QSignalSpy(refused.back().get(), &AbstractHttpRequest::replyReady));
        unauthorisedSpies.emplace_back(new QSignalSpy(refused.back().get(), &AbstractHttpRequest::replyUnauthorized));
        refused.back()->sendRequest();
    }
    // Created after the sends but before the event loop runs again, so the refresh cannot have
    // happened yet.
    QSignalSpy refreshed(session, &SessionManager::tokenRefreshed);
    for (auto& spy : readySpies)
        QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 1, 10000);

    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(session->authToken(), QStringLiteral("fresh"));
    const QList<NuvvTest::LoggedRequest> exchanges = m_service.requests(signInPath);
    // Three refusals share one exchange, so the later two must join the one already under way.
    QCOMPARE(exchanges.size(), 1);
    QCOMPARE(exchanges.first().header("x-token-only"), QByteArray("true"));
    // The exchange proves itself with name and password, not with the token that was just refused.
    QVERIFY(!exchanges.first().hasHeader("Authorization"));
    const QJsonObject body = QJsonDocument::fromJson(exchanges.first().body).object();
    QCOMPARE(body.value(QLatin1String("username")).toString(), QStringLiteral("alice"));
    QCOMPARE(body.value(QLatin1String("password")).toString(), QStringLiteral("secret"));
    QCOMPARE(body.value(QLatin1String("country")).toString(), QStringLiteral("DE"));

    for (int i = 0; i < 3; ++i) {
        // The refusal is announced once per request, even though the request succeeds in the end.
        QCOMPARE(unauthorisedSpies.at(i)->count(), 1);
        const QList<NuvvTest::LoggedRequest> sent = m_service.requests(accountBase + paths.at(i));
        QCOMPARE(sent.size(), 2);
        // The first attempt carries the old token and the second the new one, so the header has to
        // be built anew for each send.
        QCOMPARE(sent.at(0).header("Authorization"), QByteArray("NUVVAUTH: old"));
        QCOMPARE(sent.at(1).header("Authorization"), QByteArray("NUVVAUTH: fresh"));
    }
    // Finished requests are not sent twice.
    QCOMPARE(m_service.requestCount(accountBase + donePath), 1);
    QCOMPARE(doneReady.count(), 1);
}

void TestAbstractHttpRequest::rejectedTokenExchangeFailsTheWaitingRequests()
{
    SessionManager* session = newSession();
    giveToken(session, "old");
    // Replaces the good sign-in answer left by giveToken(), so the next exchange is refused.
    m_service.script("POST", signInPath, {TestAnswer::withStatus(401)});
    const QString path = nextPath();
    m_service.script("GET", accountBase + path, {TestAnswer::withStatus(401)});

    ProbeRequest request(session, Type::Roster, path);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    QSignalSpy invalid(session, &SessionManager::invalidCredentials);
    QSignalSpy refreshed(session, &SessionManager::tokenRefreshed);
    request.sendRequest();
    QVERIFY(failed.wait(5000));
    // The session reports the bad credentials, while the waiting request reports its own failure.
    QCOMPARE(invalid.count(), 1);
    QCOMPARE(refreshed.count(), 0);
    QTest::qWait(300);
    // Without a new token a repeat would be pointless, so the request is not sent again even
    // though it has retries left.
    QCOMPARE(m_service.requestCount(accountBase + path), 1);
    // One sign-in comes from giveToken(), since the log is not cleared in between, and one is the
    // refused exchange.
    QCOMPARE(m_service.requestCount(signInPath), 2);
    QCOMPARE(failed.count(), 1);
}

void TestAbstractHttpRequest::abortAllRequestsEndsEveryLiveRequest()
{
    SessionManager* session = newSession();
    const QString runningPath = nextPath();
    const QString waitingPath = nextPath();
    // No answer is scripted for this path because the request is not sent.
    const QString idlePath = nextPath();
    TestAnswer stalled = TestAnswer::withStatus(200);
    stalled.stall = true;
    m_service.script("GET", accountBase + runningPath, {stalled});
    m_service.script("GET", accountBase + waitingPath, {TestAnswer::withStatus(500)});

    ProbeRequest running(session, Type::Roster, runningPath);
    ProbeRequest waiting(session, Type::Roster, waitingPath);
    // The retry is about 3 s away, so this request is still waiting when everything is aborted.
    waiting.setRetryDelays({30000});
    ProbeRequest idle(session, Type::Roster, idlePath);
    QSignalSpy runningFailed(&running, &AbstractHttpRequest::replyFailed);
    QSignalSpy waitingFailed(&waiting, &AbstractHttpRequest::replyFailed);
    QSignalSpy idleFailed(&idle, &AbstractHttpRequest::replyFailed);
    running.sendRequest();
    waiting.sendRequest();
    // Both states must be reached before the abort: one request held by the service, the other
    // between two attempts.
    QTRY_VERIFY(m_service.requestCount(accountBase + runningPath) == 1 && !waiting.isRunning());

    session->abortAllRequests();
    QTRY_COMPARE(runningFailed.count(), 1);
    // No wait is needed here, as a request between attempts ends within the abort call.
    QCOMPARE(waitingFailed.count(), 1);
    // A request that was not started has nothing to end, so its owner hears nothing.
    QCOMPARE(idleFailed.count(), 0);
}

void TestAbstractHttpRequest::sendOnceActsOnceAndLetsGo_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<QString>("calls");
    // The last column is the single callback that must run; both outcomes are tried with and
    // without a context object.
    QTest::newRow("finished") << 200 << true << QStringLiteral("finished");
    QTest::newRow("failed") << 500 << true << QStringLiteral("failed");
    QTest::newRow("finished, no context") << 200 << false << QStringLiteral("finished");
    QTest::newRow("failed, no context") << 500 << false << QStringLiteral("failed");
}

void TestAbstractHttpRequest::sendOnceActsOnceAndLetsGo()
{
    QFETCH(int, status);
    QFETCH(bool, withContext);
    QFETCH(QString, calls);

    SessionManager* session = newSession();
    const QString path = nextPath();
    m_service.script("GET", accountBase + path, {TestAnswer::withStatus(status, "{}")});
    QObject context;
    // The test does not delete the request. The QPointer turns null when the request has deleted
    // itself, which is what the wait below looks for.
    QPointer<ProbeRequest> request = new ProbeRequest(session, Type::Roster, path);
    // Without retries the 500 row ends at the first answer.
    request->setRetryCount(0);
    QStringList called;
    request->sendOnce(
        withContext ? &context : nullptr, [&called] { called << QStringLiteral("finished"); },
        [&called] { called << QStringLiteral("failed"); });
    QTRY_VERIFY(request.isNull());
    // Comparing the whole list rules out a second call as well as the wrong callback.
    QCOMPARE(called, QStringList{calls});
}

void TestAbstractHttpRequest::sendOnceLetsGoWhenTheContextDiesFirst()
{
    SessionManager* session = newSession();
    const QString path = nextPath();
    TestAnswer stalled = TestAnswer::withStatus(200);
    stalled.stall = true;
    m_service.script("GET", accountBase + path, {stalled});
    // Made on the heap so that it can be deleted while the request is still running.
    auto* context = new QObject;
    QPointer<ProbeRequest> request = new ProbeRequest(session, Type::Roster, path);
    int calls = 0;
    // Both callbacks raise one counter, so whichever ran would be noticed.
    request->sendOnce(
        context, [&calls] { ++calls; }, [&calls] { ++calls; });
    // The service must hold the request before the context goes, or the test would not cover a
    // reply in flight.
    QTRY_COMPARE(m_service.requestCount(accountBase + path), 1);

    delete context;
    // The request has to delete itself although its answer is still stalled, so its end cannot
    // depend on the reply arriving.
    QTRY_VERIFY(request.isNull());
    // Gone with its reply still owed, the request can answer no one.
    QCOMPARE(calls, 0);
}

NUVV_TEST_GUILESS_MAIN(TestAbstractHttpRequest)
#include "tst_abstracthttprequest.moc"

/*
 * Checks the sign-in request and the connectivity ping against a local scripted service. The
 * sign-in tests cover the body and headers sent, the account read from the reply, the GDPR flags,
 * the statuses that end a request at once and those that are retried. The ping tests cover its
 * plain GET and its insistence on a 204. Address and time scale reach the code through environment
 * variables, set before the first session exists. Each data row gets a new session without a token
 * and a cleared log, while the service runs on.
 */
#include "requests/authenticationrequest.h"
#include "requests/webpingrequest.h"
#include "sessionmanager.h"
#include "testmain.h"
#include "testservice.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QString signInPath = QStringLiteral("/v3/authentication/signin4");
// Must match the path that the ping requests letter for letter, as it is used for scripting, for
// reading the log and for the comparison with ping.url().
const QString pingPath = QStringLiteral("/conectivitiycheck");

// Puts the given text in place of the fixture's consent placeholder. Empty text leaves an entry
// whose value is "", which gdprFlags() then cuts out to get a reply without the entry.
QByteArray signInReply(const QByteArray& consent)
{
    return NuvvTest::TestEnvironment::fixture(QStringLiteral("signin_reply.json")).replace("%CONSENT%", consent);
}

} // namespace

class TestAuthenticationRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bodyAndHeaders_data();
    void bodyAndHeaders();
    void signInReplyGivesTheOwnAccount();
    void gdprFlags_data();
    void gdprFlags();
    void refusalsEndTheRequest_data();
    void refusalsEndTheRequest();
    void serverErrorsAreRetried();
    void pingIsAFreshGetWithoutToken();
    void pingTakesOnly204AsTheAnswer_data();
    void pingTakesOnly204AsTheAnswer();

private:
    TestService m_service;
    std::unique_ptr<SessionManager> m_session;
};

// The variables have to be set before init() creates the first session. The retry delays noted in
// serverErrorsAreRetried() hold for this time scale, so another value also affects whether the
// waits in these tests are long enough.
void TestAuthenticationRequest::initTestCase()
{
    QVERIFY(m_service.start());
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    qputenv("ZUBB_TIME_SCALE", "20");
}

void TestAuthenticationRequest::init()
{
    m_service.clearLog();
    m_session.reset(new SessionManager(BackendServerEnvironment::LiveBackend, QStringLiteral("agent")));
    // Reachable, not Connected: signing in happens while no token exists yet, so the requests must
    // go out in this state.
    m_session->setSessionState(SessionManager::Reachable);
}

void TestAuthenticationRequest::cleanup()
{
    m_session.reset();
}

// An empty country must drop its key from the body, while an empty password must still be sent.
void TestAuthenticationRequest::bodyAndHeaders_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("country");
    QTest::addColumn<bool>("tokenOnly");
    QTest::newRow("sign-in") << "secret" << "DE" << false;
    QTest::newRow("no country") << "secret" << "" << false;
    QTest::newRow("empty password") << "" << "" << false;
    QTest::newRow("token only") << "secret" << "AT" << true;
}

// Signs in with the row's values and inspects the one logged request. A sign-in must never carry
// an Authorization header, not even with tokenOnly set, which merely adds the x-token-only header.
void TestAuthenticationRequest::bodyAndHeaders()
{
    QFETCH(QString, password);
    QFETCH(QString, country);
    QFETCH(bool, tokenOnly);

    m_service.script("POST", signInPath, {TestAnswer::withStatus(200, signInReply("true"))});
    AuthenticationRequest request(m_session.get());
    request.setCredentials(QStringLiteral("alice"), password, country);
    request.setTokenOnly(tokenOnly);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(5000));

    const QList<NuvvTest::LoggedRequest> sent = m_service.requests(signInPath);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("POST"));
    QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(sent.first().header("Accept"), QByteArray("application/json"));
    QCOMPARE(sent.first().header("User-Agent"), QByteArray("agent"));
    QVERIFY(!sent.first().hasHeader("Authorization"));
    QCOMPARE(sent.first().hasHeader("x-token-only"), tokenOnly);
    if (tokenOnly)
        QCOMPARE(sent.first().header("x-token-only"), QByteArray("true"));

    // Indented JSON, with "country" only when there is one.
    QVERIFY(sent.first().body.contains("\n    \"username\": \"alice\""));
    const QJsonObject body = QJsonDocument::fromJson(sent.first().body).object();
    QCOMPARE(body.value(QLatin1String("username")).toString(), QStringLiteral("alice"));
    // toString() returns an empty string for a missing key too, so only this check shows that the
    // empty password was really sent.
    QVERIFY(body.value(QLatin1String("password")).isString());
    QCOMPARE(body.value(QLatin1String("password")).toString(), password);
    QCOMPARE(body.contains(QLatin1String("country")), !country.isEmpty());
    if (!country.isEmpty())
        QCOMPARE(body.value(QLatin1String("country")).toString(), country);
}

void TestAuthenticationRequest::signInReplyGivesTheOwnAccount()
{
    m_service.script("POST", signInPath, {TestAnswer::withStatus(200, signInReply("true"))});
    AuthenticationRequest request(m_session.get());
    // Before a reply has arrived, the account is there but its token is empty.
    QCOMPARE(request.ownAccount().token(), QString());
    request.setCredentials(QStringLiteral("alice"), QStringLiteral("secret"), QString());
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(5000));
    // The values expected below come from the sign-in fixture, so the two must be changed
    // together.
    const Backend::OwnAccount account = request.ownAccount();
    QCOMPARE(account.token(), QStringLiteral("c2lnbmVkLWlu"));
    QCOMPARE(account.account().id(), QStringLiteral("4711"));
    QCOMPARE(account.account().firstName(), QStringLiteral("Alice"));
    QCOMPARE(account.status(), Backend::OwnAccount::AccountStatus::ENABLED);
}

// An empty header or consent means that the reply lacks it. Only the exact text "true" counts in
// either place: the header "true" puts the account under GDPR, and consent is then required unless
// its value is "true". So "true" with "TRUE" gives true and true, whereas "TRUE" with "false"
// gives false and false, since without GDPR no consent is asked for.
void TestAuthenticationRequest::gdprFlags_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("consent");
    QTest::addColumn<bool>("underGdpr");
    QTest::addColumn<bool>("consentRequired");

    QTest::newRow("consent given") << QByteArray("true") << QByteArray("true") << true << false;
    QTest::newRow("consent refused") << QByteArray("true") << QByteArray("false") << true << true;
    QTest::newRow("consent other text") << QByteArray("true") << QByteArray("TRUE") << true << true;
    QTest::newRow("consent missing") << QByteArray("true") << QByteArray() << true << true;
    QTest::newRow("header in capitals") << QByteArray("TRUE") << QByteArray("false") << false << false;
    QTest::newRow("header yes") << QByteArray("yes") << QByteArray("false") << false << false;
    QTest::newRow("header longer") << QByteArray("trueish") << QByteArray("false") << false << false;
    QTest::newRow("header false") << QByteArray("false") << QByteArray("false") << false << false;
    QTest::newRow("no header") << QByteArray() << QByteArray("false") << false << false;
}

// Builds the reply from the row, signs in and compares both flags with the table. QTEST takes the
// expected value straight from the column named in its second argument.
void TestAuthenticationRequest::gdprFlags()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, consent);

    TestAnswer answer = TestAnswer::withStatus(200, signInReply(consent));
    // The text has to match the fixture character for character, spaces included; otherwise
    // nothing is replaced and the entry stays in the reply.
    if (consent.isEmpty())
        answer.body.replace("{\"key\": \"account.consent.tos-gdpr\", \"value\": \"\"}", "");
    if (!header.isEmpty())
        answer.header("X-Under-GDPR", header);
    m_service.script("POST", signInPath, {answer});

    AuthenticationRequest request(m_session.get());
    request.setCredentials(QStringLiteral("alice"), QStringLiteral("secret"), QString());
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(5000));
    // Shows that the entry is really absent in the "consent missing" row, so that row tests a
    // missing flag and not an empty one.
    QCOMPARE(request.ownAccount().hasAccountFlag(QStringLiteral("account.consent.tos-gdpr")), !consent.isEmpty());
    QTEST(request.ownAccount().isUnderGdpr(), "underGdpr");
    QTEST(request.ownAccount().isGdprConsentRequired(), "consentRequired");
}

// 401 and 403 mean wrong credentials, 400 and 417 a failed phone number login, and 409 a phone
// number that matched partially. The token-only row makes sure that a 401 is just as final there.
void TestAuthenticationRequest::refusalsEndTheRequest_data()
{
    using Refusal = AuthenticationRequest::Refusal;
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("tokenOnly");
    QTest::addColumn<Refusal>("refusal");

    QTest::newRow("401") << 401 << false << Refusal::InvalidCredentials;
    QTest::newRow("403") << 403 << false << Refusal::InvalidCredentials;
    QTest::newRow("401 on a token refresh") << 401 << true << Refusal::InvalidCredentials;
    QTest::newRow("400") << 400 << false << Refusal::PhoneNumberLoginFailed;
    QTest::newRow("417") << 417 << false << Refusal::PhoneNumberLoginFailed;
    QTest::newRow("409") << 409 << false << Refusal::PhoneNumberLoginPartiallyMatched;
}

// Scripts a single refusal and expects exactly one request and one replyFailed, with the reason
// available from refusal().
void TestAuthenticationRequest::refusalsEndTheRequest()
{
    QFETCH(int, status);
    QFETCH(bool, tokenOnly);
    QFETCH(AuthenticationRequest::Refusal, refusal);

    m_service.script("POST", signInPath, {TestAnswer::withStatus(status, "{\"message\": \"no\"}")});
    AuthenticationRequest request(m_session.get());
    request.setCredentials(QStringLiteral("+4915112345678"), QStringLiteral("secret"), QStringLiteral("DE"));
    request.setTokenOnly(tokenOnly);
    // With the same -1, serverErrorsAreRetried() sees three retries. The single request counted
    // here is therefore due to the refusal and not to a used-up count.
    request.setRetryCount(-1);
    // A wrong retry has to fall within the 300 ms wait below to be noticed, so a longer delay here
    // needs a longer wait there.
    request.setRetryDelays({1000});
    QSignalSpy unauthorised(&request, &AbstractHttpRequest::replyUnauthorized);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    // Polls the count, so it also succeeds if the signal was emitted before the check began.
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(request.refusal(), refusal);
    // Nothing else follows: no retry, no token refresh, no second end.
    QTest::qWait(300);
    QCOMPARE(m_service.requestCount(signInPath), 1);
    QCOMPARE(unauthorised.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ready.count(), 0);
    QCOMPARE(request.httpStatusCode(), status);
}

// Four answers are used up in order: 500, 500, 503 and then the sign-in reply. The three delays
// add up to 700 ms, or at most 840 ms with a fifth more on each, well within the timeout of 10
// seconds.
void TestAuthenticationRequest::serverErrorsAreRetried()
{
    m_service.script("POST", signInPath,
                     {TestAnswer::withStatus(500), TestAnswer::withStatus(500), TestAnswer::withStatus(503),
                      TestAnswer::withStatus(200, signInReply("true"))});
    AuthenticationRequest request(m_session.get());
    request.setCredentials(QStringLiteral("alice"), QStringLiteral("secret"), QString());
    request.setRetryCount(-1);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    request.sendRequest();
    // Default delays at this time scale: 100, 200 and 400 ms, each within a fifth.
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 10000);
    // Three failed attempts and the successful one. None of the failures may be reported through
    // replyFailed, which would end the request for its owner.
    QCOMPARE(m_service.requestCount(signInPath), 4);
    QCOMPARE(failed.count(), 0);
    // Server errors are not refusals, so no reason may be left over after the retries.
    QCOMPARE(request.refusal(), AuthenticationRequest::Refusal::None);
    QCOMPARE(request.ownAccount().token(), QStringLiteral("c2lnbmVkLWlu"));
}

void TestAuthenticationRequest::pingIsAFreshGetWithoutToken()
{
    m_service.script("GET", pingPath, {TestAnswer::withStatus(204)});
    // The connectivity check goes out while the service is still being looked for.
    m_session->setSessionState(SessionManager::CheckingReachability);
    WebPingRequest ping(m_session.get());
    // The address is the origin with the path appended and nothing else, such as a query, added.
    QCOMPARE(ping.url(), m_service.origin().toString() + pingPath);
    QSignalSpy ready(&ping, &AbstractHttpRequest::replyReady);
    ping.sendRequest();
    QVERIFY(ready.wait(5000));
    QCOMPARE(ping.httpStatusCode(), 204);

    const QList<NuvvTest::LoggedRequest> sent = m_service.requests(pingPath);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("GET"));
    QVERIFY(!sent.first().hasHeader("Authorization"));
    QCOMPARE(sent.first().header("Accept"), QByteArray("application/json"));
    QCOMPARE(sent.first().header("User-Agent"), QByteArray("agent"));
}

// An answer other than 204 does not prove that the service itself was reached. The 200 row has no
// Location, so its target is reported as an empty string.
void TestAuthenticationRequest::pingTakesOnly204AsTheAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("location");
    QTest::newRow("204") << 204 << QString();
    QTest::newRow("200") << 200 << QString();
    // The .test domain is reserved and does not resolve in public DNS, so following the redirect
    // could not lead to an answer.
    QTest::newRow("captive portal") << 302 << QStringLiteral("http://portal.test/login");
}

// Scripts the row's status followed by a 204, so replyReady comes from the first answer in the
// "204" row and from the second one in the others. An unwanted answer must lead to portalAnswered
// and another try, not to replyFailed.
void TestAuthenticationRequest::pingTakesOnly204AsTheAnswer()
{
    QFETCH(int, status);
    QFETCH(QString, location);
    TestAnswer answer = TestAnswer::withStatus(status);
    if (!location.isEmpty())
        answer.header("Location", location.toUtf8());
    m_service.script("GET", pingPath, {answer, TestAnswer::withStatus(204)});

    WebPingRequest ping(m_session.get());
    QSignalSpy ready(&ping, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(&ping, &AbstractHttpRequest::replyFailed);
    QSignalSpy portal(&ping, &WebPingRequest::portalAnswered);
    ping.sendRequest();
    QVERIFY(ready.wait(5000));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(ping.httpStatusCode(), 204);
    // Another page is reported with its target, never followed, and the ping tries again.
    const bool answered = status == 204;
    // Has to come before portal.first() is used, because first() must not be called on an empty
    // list.
    QCOMPARE(portal.count(), answered ? 0 : 1);
    if (!answered)
        QCOMPARE(portal.first().first().toString(), location);
    // Two requests to the ping path mean one unwanted answer and one repeat; the 204 row must stop
    // after the first.
    QCOMPARE(m_service.requestCount(pingPath), answered ? 1 : 2);
}

NUVV_TEST_GUILESS_MAIN(TestAuthenticationRequest)
#include "tst_authenticationrequest.moc"

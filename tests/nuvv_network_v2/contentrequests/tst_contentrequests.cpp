/*
 * Checks service requests in two ways: the exact HTTP message each one sends and the values it
 * reads from a scripted reply. requestCases is a table of configured requests with the method,
 * path and body expected of them; requestShape runs every row, and the throttling test picks out
 * the ad rows. The parse tests go through answered, which scripts one 200 reply, builds the
 * request and waits for it in finish. The service lives for the whole run, while init signs in a
 * new session for each test and cleanup destroys it, so a test's requests must be gone by the time
 * it returns.
 */
#include "requests/adclickrequest.h"
#include "requests/adimpressionrequest.h"
#include "requests/adlistrequest.h"
#include "requests/analyticsclienteventrequest.h"
#include "requests/analyticspersonalprofileeventrequest.h"
#include "requests/balancerequest.h"
#include "requests/combinedearningsrequest.h"
#include "requests/consentconfirmationrequest.h"
#include "requests/dogoodhistoryrequest.h"
#include "requests/dogoodstatusrequest.h"
#include "requests/earningsbalancerequest.h"
#include "requests/earningshistoryrequest.h"
#include "requests/myzubbdeletenotificationsrequest.h"
#include "requests/myzubbnewnotificationscountrequest.h"
#include "requests/myzubbnotificationssearchrequest.h"
#include "requests/networksizerequest.h"
#include "requests/resetearningsdeltarequest.h"
#include "requests/resetnetworkdeltarequest.h"
#include "requests/unifiedaccountssearchrequest.h"
#include "support/network/signedinsession.h"
#include "testmain.h"
#include "testservice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;
using Item = Backend::MyZubbNotificationItem;

namespace {

// The paths and bodies in the table spell this id out as 4711, so the two have to change together.
const QString accountId = QStringLiteral("4711");
// The plus, slash and equals signs show whether the token reaches the Authorization header
// unescaped.
const QByteArray token = "tok+en/1=";

using Factory = std::function<AbstractHttpRequest*(SessionManager*)>;

// One request as its owner configures it, and what the service must receive.
struct RequestCase
{
    // Serves as the row name, which QTest::newRow takes as a plain C string.
    const char* name;
    // Creates and configures the request for the given session; the caller takes ownership of the
    // result.
    Factory make;
    QByteArray method;
    // Compared with both the path and the raw target of the request, so it can hold neither a
    // query nor characters that would be percent-encoded.
    QString path;
    // Exact bytes; empty for a request without a body.
    QByteArray body;
};

// The list is built on the first call and then shared, so an index stored by a _data function
// still names the same case in the test function. Expected bodies are compact JSON with object
// keys in alphabetical order, because QJsonObject sorts its keys.
const QList<RequestCase>& requestCases()
{
    static const QList<RequestCase> cases = {
        {"balance", [](SessionManager* s) { return new BalanceRequest(accountId, s); }, "GET",
         "/v1/wallet/accounts/4711/balance", {}},
        {"earnings balance", [](SessionManager* s) { return new EarningsBalanceRequest(accountId, s); }, "GET",
         "/v1/wallet/accounts/4711/earnings/balance", {}},
        {"earnings history unpaged", [](SessionManager* s) { return new EarningsHistoryRequest(accountId, s); },
         "POST", "/v1/wallet/accounts/4711/earnings/search",
         "{\"accountId\":\"4711\",\"pageNumber\":\"-1\",\"pageSize\":\"200\"}"},
        {"earnings history page 3 of 50",
         [](SessionManager* s) {
             // The row above shows the body without setPage: page -1 and size 200. Here 3 and 50
             // replace them, and both go out as JSON texts rather than numbers.
             auto* request = new EarningsHistoryRequest(accountId, s);
             request->setPage(3, 50);
             return request;
         },
         "POST", "/v1/wallet/accounts/4711/earnings/search",
         "{\"accountId\":\"4711\",\"pageNumber\":\"3\",\"pageSize\":\"50\"}"},
        {"earnings delta reset", [](SessionManager* s) { return new ResetEarningsDeltaRequest(accountId, s); },
         "DELETE", "/v1/wallet/accounts/4711/earnings/delta", {}},
        {"network of another user", [](SessionManager* s) { return new NetworkSizeRequest(QStringLiteral("815"), s); },
         "GET", "/v3/network/815/size", {}},
        {"own network", [](SessionManager* s) { return new NetworkSizeRequest(s); }, "GET", "/v3/network/size", {}},
        {"network delta reset", [](SessionManager* s) { return new ResetNetworkDeltaRequest(s); }, "DELETE",
         "/v3/network/delta", {}},
        {"combined earnings", [](SessionManager* s) { return new CombinedEarningsRequest(s); }, "GET",
         "/v3/fivetabs/combined-earnings", {}},
        {"feed search with neutral filters",
         [](SessionManager* s) { return new MyZubbNotificationsSearchRequest(accountId, s); }, "POST",
         "/notifications/accounts/4711/search/notifications3", "{\"accountId\":\"4711\",\"pageNumber\":0,\"pageSize\":0}"},
        {"feed search with every filter",
         [](SessionManager* s) {
             // Each filter that is set adds its key to the body. With neutral filters, as in the
             // row above, only the account, the page number and the page size are sent.
             auto* request = new MyZubbNotificationsSearchRequest(accountId, s);
             request->setStatus(Item::NEW);
             // Groups are flags joined with a bitwise or. They go out as a list of names, so Talk
             // and Earnings become "TALK" and "EARNINGS".
             request->setGroups(int(Item::Group::Talk) | int(Item::Group::Earnings));
             request->setTypes(int(Item::Type::TalkNewFriends));
             // This value does not fit in 32 bits and has to appear in the body with all its
             // digits, without an exponent.
             request->setNewerThan(1500000000000);
             request->setOlderThan(1600000000000);
             request->setSkipMarkViewed(true);
             request->setPageNumber(2);
             request->setPageSize(25);
             return request;
         },
         "POST", "/notifications/accounts/4711/search/notifications3",
         "{\"accountId\":\"4711\",\"groupNames\":[\"TALK\",\"EARNINGS\"],\"newerThan\":1500000000000,"
         "\"olderThan\":1600000000000,\"pageNumber\":2,\"pageSize\":25,\"skipMarkViewed\":true,\"status\":\"NEW\","
         "\"typeNames\":[\"New Friends\"]}"},
        {"feed search for viewed notifications",
         [](SessionManager* s) {
             // With the status as the only filter, the keys of the others must stay absent.
             auto* request = new MyZubbNotificationsSearchRequest(accountId, s);
             request->setStatus(Item::VIEWED);
             return request;
         },
         "POST", "/notifications/accounts/4711/search/notifications3",
         "{\"accountId\":\"4711\",\"pageNumber\":0,\"pageSize\":0,\"status\":\"VIEWED\"}"},
        {"feed count with neutral filters",
         [](SessionManager* s) { return new MyZubbNewNotificationsCountRequest(accountId, s); }, "POST",
         "/notifications/accounts/4711/new-notifications-count3",
         "{\"accountId\":\"4711\",\"groupNames\":[],\"newerThan\":0,\"olderThan\":0,\"status\":\"UNKNOWN\",\"typeNames\":[]}"},
        {"feed count of new notifications",
         [](SessionManager* s) {
             // Unlike the feed search, the count request sends its filters even when they are
             // neutral: the row above expects empty lists, zeros and "UNKNOWN".
             auto* request = new MyZubbNewNotificationsCountRequest(accountId, s);
             request->setStatus(Item::NEW);
             // The combined flags expand to single names, here four groups and, from the next
             // call, five types. The order of the names within the arrays is part of the expected
             // bytes.
             request->setGroups(int(Item::Group::AllGroups));
             request->setTypes(int(Item::Type::MyZubbTypes));
             request->setNewerThan(7);
             request->setOlderThan(1600000000000);
             return request;
         },
         "POST", "/notifications/accounts/4711/new-notifications-count3",
         "{\"accountId\":\"4711\",\"groupNames\":[\"SYSTEM\",\"TALK\",\"REGISTRATION\",\"EARNINGS\"],\"newerThan\":7,"
         "\"olderThan\":1600000000000,\"status\":\"NEW\",\"typeNames\":[\"New Friends\",\"Account Search\",\"Own Feather\","
         "\"Invitation Accepted\",\"Friend Feather\"]}"},
        {"notification delete with a 64-bit id",
         [](SessionManager* s) {
             // The id is 2^53 + 1, which a double cannot hold: it would turn into
             // 9007199254740992. Passed as text, it must reach the path digit for digit.
             return new MyZubbDeleteNotificationsRequest(accountId, QString::number(9007199254740993LL), s);
         },
         "DELETE", "/notifications/accounts/4711/notifications2/9007199254740993", {}},
        {"charity state", [](SessionManager* s) { return new DoGoodStatusRequest(s); }, "GET", "/v3/do-good/status",
         {}},
        {"newest charity history", [](SessionManager* s) { return new DoGoodHistoryRequest(s); }, "POST",
         "/v3/do-good/history", "{\"olderThanId\":\"\"}"},
        {"charity history after an item",
         [](SessionManager* s) {
             auto* request = new DoGoodHistoryRequest(s);
             // The quotes within the id have to be escaped in the body, or the JSON would end
             // early.
             request->setOlderThanId(QStringLiteral("it \"7\""));
             return request;
         },
         "POST", "/v3/do-good/history", "{\"olderThanId\":\"it \\\"7\\\"\"}"},
        {"ad list", [](SessionManager* s) { return new AdListRequest(s); }, "GET", "/v3/ads/computer/list", {}},
        {"ad impression", [](SessionManager* s) { return new AdImpressionRequest(s); }, "POST", "/v3/ads/iinc",
         "{\"feature\":\"COMP\",\"impression\":1,\"type\":\"COMP\"}"},
        {"ad click", [](SessionManager* s) { return new AdClickRequest(s); }, "GET",
         "/v3/ads/desktop/click/register/COMP", {}},
        {"client events",
         [](SessionManager* s) {
             auto* request = new AnalyticsClientEventRequest(s);
             // The array itself is the body, with no object around it. Events keep their order,
             // and the empty attributes of the second one are still sent.
             request->setEvents(QJsonArray{
                 QJsonObject{{"eventType", "appStart"}, {"globalAttributes", QJsonObject{{"osType", "linux"}}}},
                 QJsonObject{{"eventType", "appQuit"}, {"globalAttributes", QJsonObject{}}}});
             return request;
         },
         "POST", "/v3/info/ce",
         "[{\"eventType\":\"appStart\",\"globalAttributes\":{\"osType\":\"linux\"}},"
         "{\"eventType\":\"appQuit\",\"globalAttributes\":{}}]"},
        {"profile event",
         [](SessionManager* s) {
             auto* request = new AnalyticsPersonalProfileEventRequest(s);
             // The keys are given in mixed order and go out sorted, from age to timezone. Age and
             // rosterSize stay JSON numbers.
             request->setProfile(QJsonObject{{"fullName", "Alice Example"}, {"gender", "FEMALE"}, {"age", 33},
                                             {"timezone", "Europe/Berlin"}, {"localeCountry", "DE"},
                                             {"localeLanguage", "de"}, {"rosterSize", 12}});
             return request;
         },
         "POST", "/v3/info/ppe",
         "{\"age\":33,\"fullName\":\"Alice Example\",\"gender\":\"FEMALE\",\"localeCountry\":\"DE\",\"localeLanguage\":\"de\","
         "\"rosterSize\":12,\"timezone\":\"Europe/Berlin\"}"},
        {"consent", [](SessionManager* s) { return new ConsentConfirmationRequest(s); }, "POST", "/v3/gdpr/confirm",
         {}},
        {"account search",
         [](SessionManager* s) {
             auto* request = new UnifiedAccountsSearchRequest(s);
             // Only the search text is set, so the expected body shows the defaults: page 0 with
             // 100 hits.
             request->setUserInput(QStringLiteral("anna"));
             return request;
         },
         "POST", "/v3/accounts/free-search", "{\"pageNumber\":0,\"pageSize\":100,\"userInput\":\"anna\"}"},
        {"account search, second page of ten",
         [](SessionManager* s) {
             auto* request = new UnifiedAccountsSearchRequest(s);
             request->setUserInput(QStringLiteral("Zoë \"Z\""));
             // Pages count from zero, so 1 asks for the second page.
             request->setPageNumber(1);
             request->setPageSize(10);
             return request;
         },
         "POST", "/v3/accounts/free-search", "{\"pageNumber\":1,\"pageSize\":10,\"userInput\":\"Zoë \\\"Z\\\"\"}"},
    };
    return cases;
}

} // namespace

class TestContentRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init and cleanup around each data row and not just around each function, so
    // every row starts with its own session.
    void init();
    void cleanup();

    void requestShape_data();
    void requestShape();
    void requestTypes();

    void balanceParse_data();
    void balanceParse();
    void earningsBalanceParse_data();
    void earningsBalanceParse();
    void networkSizeParse_data();
    void networkSizeParse();
    void earningsHistoryParse();
    void emptyCombinedEarningsKeepThePrevious();
    void charityParse_data();
    void charityParse();

    void feedSearchParse_data();
    void feedSearchParse();
    void feedCountParse_data();
    void feedCountParse();

    void adListParse_data();
    void adListParse();
    void throttledAdListKeepsItsResult();
    void throttledAdRequestsAreReadyWithoutRetry_data();
    void throttledAdRequestsAreReadyWithoutRetry();
    void otherAdFailuresAreRetried();

    void accountSearchParse_data();
    void accountSearchParse();
    void accountSearchResultFields();

private:
    // Sends the request and waits for its end; true when it was replyReady.
    bool finish(AbstractHttpRequest* request);
    // Request cannot be deduced from a lambda passed as a std::function, so callers name it, as in
    // answered<BalanceRequest>(...).
    template <class Request>
    std::unique_ptr<Request> answered(const QByteArray& method, const QString& path, const QByteArray& body,
                                      std::function<Request*(SessionManager*)> make);

    // Declared before the session, so that the service outlives it on destruction.
    TestService m_service;
    std::unique_ptr<SessionManager> m_session;
};

void TestContentRequests::initTestCase()
{
    QVERIFY(m_service.start());
    // Both variables are set before init creates the first session and stay in place for the whole
    // run.
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    // Waiting times are divided by this factor: a retry delay of 1000 ms passes in 20 ms.
    qputenv("ZUBB_TIME_SCALE", "50");
}

void TestContentRequests::init()
{
    m_service.clearLog();
    m_session = NuvvTest::signedInSession(m_service, token);
    QVERIFY(m_session);
}

void TestContentRequests::cleanup()
{
    // Destroying the session also deletes the requests that are still its children. A request held
    // by a unique_ptr therefore has to be destroyed earlier, or it would be deleted twice.
    m_session.reset();
}

bool TestContentRequests::finish(AbstractHttpRequest* request)
{
    // The spies are new on each call, so one request object can be sent repeatedly and is judged
    // by its latest run alone.
    QSignalSpy ready(request, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(request, &AbstractHttpRequest::replyFailed);
    request->sendRequest();
    // Stops at whichever final signal comes first; ten seconds without either give the same false
    // as a failure.
    if (!QTest::qWaitFor([&] { return ready.count() + failed.count() > 0; }, 10000))
        return false;
    return ready.count() == 1 && failed.isEmpty();
}

// Scripts the reply before sending, since the service must know it when the request arrives. The
// returned request holds the parsed values and belongs to the caller. A null pointer means that it
// did not end in replyReady, which is why callers verify the result before using it.
template <class Request>
std::unique_ptr<Request> TestContentRequests::answered(const QByteArray& method, const QString& path,
                                                       const QByteArray& body,
                                                       std::function<Request*(SessionManager*)> make)
{
    m_service.script(method, path, {TestAnswer::withStatus(200, body)});
    std::unique_ptr<Request> request(make(m_session.get()));
    if (!finish(request.get()))
        return nullptr;
    return request;
}

void TestContentRequests::requestShape_data()
{
    // QFETCH needs a type known to Qt's meta-type system; an index into the table avoids
    // registering RequestCase.
    QTest::addColumn<int>("index");
    for (int i = 0; i < requestCases().size(); ++i)
        QTest::newRow(requestCases().at(i).name) << i;
}

void TestContentRequests::requestShape()
{
    QFETCH(int, index);
    const RequestCase& expected = requestCases().at(index);
    // An empty object is enough for each request in the table to end in replyReady, so one reply
    // serves all rows.
    m_service.script(expected.method, expected.path, {TestAnswer::withStatus(200, "{}")});

    std::unique_ptr<AbstractHttpRequest> request(expected.make(m_session.get()));
    QVERIFY(finish(request.get()));

    const QList<LoggedRequest> sent = m_service.requests();
    // Exactly one message may have been sent. init clears the log before it signs in, so this
    // count also relies on the sign-in leaving no entry behind.
    QCOMPARE(sent.size(), 1);
    const LoggedRequest& received = sent.first();
    QCOMPARE(received.method, expected.method);
    QCOMPARE(received.path, expected.path);
    // The target is what stood in the request line; its equality with the path rules out a query
    // string.
    QCOMPARE(received.target, expected.path.toUtf8());
    QCOMPARE(received.body, expected.body);
    // The type is expected on GET and DELETE requests too, although most of them have no body.
    QCOMPARE(received.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(received.header("Accept"), QByteArray("application/json"));
    QCOMPARE(received.header("Authorization"), QByteArray("NUVVAUTH: ") + token);
    QCOMPARE(received.header("User-Agent"), QByteArray("TALK;test;1;2;3"));
    QVERIFY(!received.hasHeader("If-None-Match"));
}

void TestContentRequests::requestTypes()
{
    // Written as plain numbers, so that a renumbered type fails here. Nothing but the session,
    // their parent, owns these requests.
    const QList<QPair<int, AbstractHttpRequest*>> requests = {
        {16, new CombinedEarningsRequest(m_session.get())},
        {17, new BalanceRequest(accountId, m_session.get())},
        {18, new EarningsBalanceRequest(accountId, m_session.get())},
        {19, new ResetEarningsDeltaRequest(accountId, m_session.get())},
        {20, new EarningsHistoryRequest(accountId, m_session.get())},
        {21, new NetworkSizeRequest(m_session.get())},
        {22, new ResetNetworkDeltaRequest(m_session.get())},
        {23, new UnifiedAccountsSearchRequest(m_session.get())},
        {24, new DoGoodStatusRequest(m_session.get())},
        {25, new DoGoodHistoryRequest(m_session.get())},
        {33, new MyZubbNewNotificationsCountRequest(accountId, m_session.get())},
        {34, new MyZubbNotificationsSearchRequest(accountId, m_session.get())},
        {35, new MyZubbDeleteNotificationsRequest(accountId, QStringLiteral("1"), m_session.get())},
        {36, new AnalyticsPersonalProfileEventRequest(m_session.get())},
        {37, new AnalyticsClientEventRequest(m_session.get())},
        {38, new AdClickRequest(m_session.get())},
        {39, new AdImpressionRequest(m_session.get())},
        {40, new AdListRequest(m_session.get())},
        {41, new ConsentConfirmationRequest(m_session.get())},
    };
    for (const auto& entry : requests) {
        QCOMPARE(entry.second->requestType(), entry.first);
        // The cleanup below depends on this, as it finds the requests through their parent.
        QCOMPARE(entry.second->parent(), m_session.get());
    }
    // findChildren returns a separate list, so deleting the requests does not disturb the walk
    // over it. If a check above returns early, cleanup frees them together with the session.
    qDeleteAll(m_session->findChildren<AbstractHttpRequest*>());
    // This temporary is destroyed at the end of the statement, well before the session that is its
    // parent.
    QCOMPARE(CombinedEarningsRequest(m_session.get()).objectName(), QStringLiteral("CombinedEarningsRequest"));
}

void TestContentRequests::balanceParse_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<double>("walletBalance");

    // The balance arrives as a JSON text with a decimal point and may be negative.
    QTest::newRow("decimal text") << QByteArray("{\"walletBalance\": \"12.50\"}") << 12.5;
    QTest::newRow("negative text") << QByteArray("{\"walletBalance\": \"-0.75\"}") << -0.75;
    // A bare number is not converted, even though its value would be readable; the balance stays
    // at -1.
    QTest::newRow("JSON number") << QByteArray("{\"walletBalance\": 12.5}") << -1.0;
    // The comma spoils the whole text: the result is -1 and not the 12 in front of it.
    QTest::newRow("comma decimal") << QByteArray("{\"walletBalance\": \"12,50\"}") << -1.0;
    QTest::newRow("word") << QByteArray("{\"walletBalance\": \"plenty\"}") << -1.0;
    QTest::newRow("missing") << QByteArray("{\"balance\": \"3\"}") << -1.0;
    // Even an unreadable body with status 200 must end in replyReady, because answered would
    // otherwise return null. The only trace of it is the value -1.
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << -1.0;
    QTest::newRow("array") << QByteArray("[\"12.50\"]") << -1.0;
    QTest::newRow("empty body") << QByteArray() << -1.0;
}

void TestContentRequests::balanceParse()
{
    QFETCH(QByteArray, reply);
    const auto request = answered<BalanceRequest>("GET", "/v1/wallet/accounts/4711/balance", reply,
                                                  [](SessionManager* s) { return new BalanceRequest(accountId, s); });
    QVERIFY(request);
    // QTEST compares with the named column of the current row, so the expected value needs no
    // QFETCH.
    QTEST(request->walletBalance(), "walletBalance");
}

void TestContentRequests::earningsBalanceParse_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<double>("balance");
    QTest::addColumn<double>("delta");
    QTest::addColumn<double>("onHoldBalance");

    QTest::newRow("all three") << QByteArray("{\"balance\": \"100.25\", \"delta\": \"3.5\", \"onHoldBalance\": \"1\"}")
                               << 100.25 << 3.5 << 1.0;
    // The fields fall back one by one: the missing delta gives -1 while the other two are read.
    // The text "0.00" gives a true zero, distinct from a missing value.
    QTest::newRow("without delta") << QByteArray("{\"balance\": \"100.25\", \"onHoldBalance\": \"0.00\"}") << 100.25
                                   << -1.0 << 0.0;
    // Two fields have the wrong type and give -1, which must not stop the third from being read.
    QTest::newRow("numbers for texts") << QByteArray("{\"balance\": 1, \"delta\": 2, \"onHoldBalance\": \"3\"}") << -1.0
                                       << -1.0 << 3.0;
    QTest::newRow("not JSON") << QByteArray("oops") << -1.0 << -1.0 << -1.0;
}

void TestContentRequests::earningsBalanceParse()
{
    QFETCH(QByteArray, reply);
    const auto request = answered<EarningsBalanceRequest>(
        "GET", "/v1/wallet/accounts/4711/earnings/balance", reply,
        [](SessionManager* s) { return new EarningsBalanceRequest(accountId, s); });
    QVERIFY(request);
    QTEST(request->balance(), "balance");
    QTEST(request->delta(), "delta");
    QTEST(request->onHoldBalance(), "onHoldBalance");
}

void TestContentRequests::networkSizeParse_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("totalNumber");
    QTest::addColumn<int>("delta");

    QTest::newRow("both") << QByteArray("{\"totalNumber\": 37, \"delta\": 4}") << 37 << 4;
    // The missing delta gives -1 without affecting the total.
    QTest::newRow("only total") << QByteArray("{\"totalNumber\": 37}") << 37 << -1;
    // A reported zero has to stay distinct from a missing value, which would read as -1.
    QTest::newRow("zero change") << QByteArray("{\"totalNumber\": 0, \"delta\": 0}") << 0 << 0;
    // The reverse of the balances: the network size is read from JSON numbers, and texts give -1.
    QTest::newRow("texts for numbers") << QByteArray("{\"totalNumber\": \"37\", \"delta\": \"4\"}") << -1 << -1;
    QTest::newRow("array") << QByteArray("[37, 4]") << -1 << -1;
    // A lone 37 is not taken as the total; there is no object to read it from.
    QTest::newRow("not JSON") << QByteArray("37") << -1 << -1;
}

void TestContentRequests::networkSizeParse()
{
    QFETCH(QByteArray, reply);
    const auto request = answered<NetworkSizeRequest>("GET", "/v3/network/size", reply,
                                                      [](SessionManager* s) { return new NetworkSizeRequest(s); });
    QVERIFY(request);
    QTEST(request->totalNumber(), "totalNumber");
    QTEST(request->delta(), "delta");
}

void TestContentRequests::earningsHistoryParse()
{
    // The paging values are texts in the reply and come back as integers, so "51" has to read as
    // 51.
    const QByteArray page = "{\"pageNumber\": \"2\", \"pageSize\": \"50\", \"totalElementsNr\": \"51\", \"totalPagesNr\": \"2\","
                            " \"earnings\": [{\"amount\": 1.5}]}";
    auto request = answered<EarningsHistoryRequest>(
        "POST", "/v1/wallet/accounts/4711/earnings/search", page,
        [](SessionManager* s) { return new EarningsHistoryRequest(accountId, s); });
    QVERIFY(request);
    QCOMPARE(request->history().pageNumber(), 2);
    QCOMPARE(request->history().totalElementsNr(), 51);
    QCOMPARE(request->history().earnings().size(), 1);

    // A later reply that is no page replaces it with an empty one.
    m_service.script("POST", "/v1/wallet/accounts/4711/earnings/search", {TestAnswer::withStatus(200, "[1]")});
    // Sending the same object again shows that a reply's result does not outlive the next reply,
    // unlike the combined earnings below.
    QVERIFY(finish(request.get()));
    QVERIFY(request->history().earnings().isEmpty());
}

void TestContentRequests::emptyCombinedEarningsKeepThePrevious()
{
    const QString path = QStringLiteral("/v3/fivetabs/combined-earnings");
    const QByteArray block = "{\"id\": \"COMBINED_EARNINGS_TAB\", \"date\": 1000, \"expireTime\": 2000,"
                             " \"refreshInterval\": 60000, \"items\": [{\"id\": \"total\", \"value\": \"9.99\"}]}";
    // The replies are used in order, one for each send: a valid block first, then an empty object,
    // text that is not JSON, and an array.
    m_service.script("GET", path,
                     {TestAnswer::withStatus(200, block), TestAnswer::withStatus(200, "{}"),
                      TestAnswer::withStatus(200, "not json"), TestAnswer::withStatus(200, "[]")});
    CombinedEarningsRequest request(m_session.get());
    QVERIFY(finish(&request));
    QVERIFY(request.combinedEarnings().isValid());
    QCOMPARE(request.combinedEarnings().expireTime(), 2000);

    // One round for each remaining reply. Each must end in replyReady and still leave the first
    // block, with its expiry of 2000, in place.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(finish(&request));
        QCOMPARE(request.combinedEarnings().id(), Backend::CombinedEarnings::blockId());
        QCOMPARE(request.combinedEarnings().expireTime(), 2000);
    }
    // Four sends make four requests, so an unusable body does not cause a retry.
    QCOMPARE(m_service.requestCount(path), 4);
}

void TestContentRequests::charityParse_data()
{
    QTest::addColumn<QByteArray>("reply");
    // A value such as 1700000090000 needs 64 bits, so the column is a qint64 like the value it is
    // compared with.
    QTest::addColumn<qint64>("expireTime");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QStringList>("itemIds");

    QTest::newRow("state") << QByteArray("{\"expireTime\": 1700000090000, \"counter\": 3, \"highscore\": 8,"
                                         " \"items\": [{\"id\": \"a\", \"status\": \"INCREASED\"}, {\"id\": \"b\"}]}")
                           << qint64(1700000090000) << 3 << QStringList({"a", "b"});
    // The counter is still read when the items are unusable, and the absent expiry gives 0.
    QTest::newRow("items not an array") << QByteArray("{\"counter\": 2, \"items\": {\"id\": \"a\"}}") << qint64(0) << 2
                                        << QStringList();
    QTest::newRow("not JSON") << QByteArray("<html>") << qint64(0) << 0 << QStringList();
    QTest::newRow("array") << QByteArray("[{\"id\": \"a\"}]") << qint64(0) << 0 << QStringList();
}

// The state and the history page share one form; the history keeps only the items.
void TestContentRequests::charityParse()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, itemIds);
    const auto status = answered<DoGoodStatusRequest>("GET", "/v3/do-good/status", reply,
                                                      [](SessionManager* s) { return new DoGoodStatusRequest(s); });
    QVERIFY(status);
    QTEST(status->doGood().expireTime(), "expireTime");
    QTEST(status->doGood().counter(), "counter");
    // The same reply body is scripted again for the other endpoint, so both requests parse
    // identical bytes.
    const auto history = answered<DoGoodHistoryRequest>("POST", "/v3/do-good/history", reply,
                                                        [](SessionManager* s) { return new DoGoodHistoryRequest(s); });
    QVERIFY(history);
    // The braces form a temporary list of the two item lists, which works only while both
    // accessors return the same type.
    for (const auto& items : {status->doGood().items(), history->items()}) {
        QStringList ids;
        for (const Backend::DoGoodItem& item : items)
            ids << item.id();
        // Compares order as well as content, so the items have to keep the order of the reply.
        QCOMPARE(ids, itemIds);
    }
}

void TestContentRequests::feedSearchParse_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("pageNumber");
    QTest::addColumn<int>("notifications");

    // The paging values are texts here too. The second notification has nothing but a creation
    // time and still counts, which makes two.
    QTest::newRow("page") << QByteArray("{\"pageNumber\": \"1\", \"pageSize\": \"20\", \"globalCount\": \"2\","
                                        " \"numberOfPages\": \"1\", \"notifications\": ["
                                        "{\"created\": \"10\", \"typeName\": \"New Friends\", \"groupName\": \"TALK\","
                                        " \"status\": \"NEW\", \"content\": \"{}\"}, {\"created\": \"11\"}]}")
                          << 1 << 2;
    // A reply that cannot be read as an object shows as page -1 without notifications, which
    // differs from a real page 0.
    QTest::newRow("not JSON") << QByteArray("<html/>") << -1 << 0;
    QTest::newRow("array") << QByteArray("[{\"pageNumber\": \"1\"}]") << -1 << 0;
    // The page number is kept even though the list beside it is unusable.
    QTest::newRow("notifications not an array") << QByteArray("{\"pageNumber\": \"3\", \"notifications\": 5}") << 3
                                                << 0;
}

void TestContentRequests::feedSearchParse()
{
    QFETCH(QByteArray, reply);
    const auto request = answered<MyZubbNotificationsSearchRequest>(
        "POST", "/notifications/accounts/4711/search/notifications3", reply,
        [](SessionManager* s) { return new MyZubbNotificationsSearchRequest(accountId, s); });
    QVERIFY(request);
    QTEST(request->notification().pageNumber(), "pageNumber");
    // QTEST requires the value to have the type of its column, hence the cast to int.
    QTEST(int(request->notification().notifications().size()), "notifications");
}

void TestContentRequests::feedCountParse_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("count");

    QTest::newRow("seven") << QByteArray("{\"value\": 7}") << qint64(7);
    // The value is 2^33. Cut to 32 bits it would become 0 and look like a reply without a count.
    QTest::newRow("beyond 32 bits") << QByteArray("{\"value\": 8589934592}") << qint64(8589934592);
    QTest::newRow("without value") << QByteArray("{\"count\": 7}") << qint64(0);
    // The count is read from a JSON number only. A text gives 0, where the balances and the
    // network size fall back to -1.
    QTest::newRow("text value") << QByteArray("{\"value\": \"7\"}") << qint64(0);
    QTest::newRow("not JSON") << QByteArray("seven") << qint64(0);
    QTest::newRow("array") << QByteArray("[7]") << qint64(0);
}

void TestContentRequests::feedCountParse()
{
    QFETCH(QByteArray, reply);
    const auto request = answered<MyZubbNewNotificationsCountRequest>(
        "POST", "/notifications/accounts/4711/new-notifications-count3", reply,
        [](SessionManager* s) { return new MyZubbNewNotificationsCountRequest(accountId, s); });
    QVERIFY(request);
    QTEST(request->count(), "count");
}

void TestContentRequests::adListParse_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("leaderboard");

    QTest::newRow("page") << QByteArray("{\"header\": \"<style/>\", \"body\": {\"leaderboard\": \"<div>ad</div>\"}}")
                          << "<style/>" << "<div>ad</div>";
    // The leaderboard is nested in the body object, so without a usable body only the header is
    // filled.
    QTest::newRow("without body") << QByteArray("{\"header\": \"<style/>\"}") << "<style/>" << "";
    QTest::newRow("body not an object") << QByteArray("{\"header\": \"h\", \"body\": \"<div/>\"}") << "h" << "";
    // Numbers are not turned into texts; both values stay empty.
    QTest::newRow("numbers for texts") << QByteArray("{\"header\": 1, \"body\": {\"leaderboard\": 2}}") << "" << "";
    QTest::newRow("not JSON") << QByteArray("<html/>") << "" << "";
}

void TestContentRequests::adListParse()
{
    QFETCH(QByteArray, reply);
    const auto request = answered<AdListRequest>("GET", "/v3/ads/computer/list", reply,
                                                 [](SessionManager* s) { return new AdListRequest(s); });
    QVERIFY(request);
    QTEST(request->header(), "header");
    QTEST(request->leaderboard(), "leaderboard");
}

void TestContentRequests::throttledAdListKeepsItsResult()
{
    const QString path = QStringLiteral("/v3/ads/computer/list");
    // The 429 reply carries readable texts of its own. Keeping h1 and b1 therefore shows that its
    // body is ignored because of the status, not because it failed to parse.
    m_service.script("GET", path,
                     {TestAnswer::withStatus(200, "{\"header\": \"h1\", \"body\": {\"leaderboard\": \"b1\"}}"),
                      TestAnswer::withStatus(429, "{\"header\": \"h2\", \"body\": {\"leaderboard\": \"b2\"}}")});
    AdListRequest request(m_session.get());
    QVERIFY(finish(&request));
    // The second send receives the 429, and finish still demands replyReady for it.
    QVERIFY(finish(&request));
    QCOMPARE(request.httpStatusCode(), 429);
    QCOMPARE(request.header(), QStringLiteral("h1"));
    QCOMPARE(request.leaderboard(), QStringLiteral("b1"));
}

void TestContentRequests::throttledAdRequestsAreReadyWithoutRetry_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < requestCases().size(); ++i) {
        // Selecting by path covers an ad request added to the table without a change here. The row
        // keeps its index in the full table, which the test function uses for its lookup.
        if (requestCases().at(i).path.startsWith(QLatin1String("/v3/ads/")))
            QTest::newRow(requestCases().at(i).name) << i;
    }
}

void TestContentRequests::throttledAdRequestsAreReadyWithoutRetry()
{
    QFETCH(int, index);
    const RequestCase& adCase = requestCases().at(index);
    m_service.script(adCase.method, adCase.path, {TestAnswer::withStatus(429)});
    std::unique_ptr<AbstractHttpRequest> request(adCase.make(m_session.get()));
    // Allows one retry, due after 1000 / 50 = 20 ms, so that its absence below means something.
    request->setRetryDelays({1000});
    QSignalSpy ready(request.get(), &AbstractHttpRequest::replyReady);
    QSignalSpy failed(request.get(), &AbstractHttpRequest::replyFailed);
    request->sendRequest();
    // wait looks for an emission that comes after this call, so replyReady must not already have
    // been emitted inside sendRequest.
    QVERIFY(ready.wait(5000));
    // A retry would come after 20 ms at this time scale.
    QTest::qWait(300);
    // The pause above is fifteen times the scaled delay, so a retry would have shown up in the
    // counts by now.
    QCOMPARE(ready.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(m_service.requestCount(adCase.path), 1);
}

void TestContentRequests::otherAdFailuresAreRetried()
{
    const QString path = QStringLiteral("/v3/ads/desktop/click/register/COMP");
    // In contrast to 429, a 503 is retried; the second reply then ends the request.
    m_service.script("GET", path, {TestAnswer::withStatus(503), TestAnswer::withStatus(200)});
    AdClickRequest request(m_session.get());
    // finish accepts one replyReady and no replyFailed, so the 503 in between must not be
    // announced as a failure.
    QVERIFY(finish(&request));
    QCOMPARE(m_service.requestCount(path), 2);
}

void TestContentRequests::accountSearchParse_data()
{
    using Gender = Backend::Account::Gender;
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("usernames");
    // Plain integers avoid registering the enum with Qt and let a row expect -1 directly.
    QTest::addColumn<QList<int>>("genders");

    // An unknown text and an absent value are told apart: "female" in lower case gives -1, while a
    // missing sex, or a number in its place, gives NOT_DEFINED. Bare usernames are completed with
    // the talk domain.
    QTest::newRow("genders") << QByteArray("[{\"username\": \"anna\", \"sex\": \"FEMALE\"}, {\"username\": \"bert\"},"
                                           " {\"username\": \"carl\", \"sex\": \"female\"}, {\"username\": \"dora\", \"sex\": 1},"
                                           " {\"username\": \"emil\", \"sex\": \"MALE\"}]")
                             << QStringList{"anna@talk.zubbapp.example", "bert@talk.zubbapp.example",
                                            "carl@talk.zubbapp.example", "dora@talk.zubbapp.example",
                                            "emil@talk.zubbapp.example"}
                             << QList<int>{int(Gender::FEMALE), int(Gender::NOT_DEFINED), -1,
                                           int(Gender::NOT_DEFINED), int(Gender::MALE)};
    // A name that already has a domain does not receive the talk domain; only the part from the
    // slash on is dropped.
    QTest::newRow("full JID keeps its domain, loses its resource")
        << QByteArray("[{\"username\": \"anna@elsewhere.example/desk\", \"sex\": \"NOT_DEFINED\"}]")
        << QStringList{"anna@elsewhere.example"} << QList<int>{int(Gender::NOT_DEFINED)};
    // An object is not taken as a list with a single hit: the results are empty, yet the request
    // still ends in replyReady.
    QTest::newRow("object for array") << QByteArray("{\"username\": \"anna\"}") << QStringList() << QList<int>();
    QTest::newRow("not JSON") << QByteArray("anna") << QStringList() << QList<int>();
    QTest::newRow("empty") << QByteArray("[]") << QStringList() << QList<int>();
}

void TestContentRequests::accountSearchParse()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, usernames);
    QFETCH(QList<int>, genders);
    const auto request = answered<UnifiedAccountsSearchRequest>(
        "POST", "/v3/accounts/free-search", reply,
        [](SessionManager* s) { return new UnifiedAccountsSearchRequest(s); });
    QVERIFY(request);
    const QList<UnifiedAccountsSearchRequest::Result> results = request->results();
    // Must precede the loop: a mismatch returns here, before at(i) could reach beyond the end of
    // an expected list.
    QCOMPARE(results.size(), usernames.size());
    for (int i = 0; i < results.size(); ++i) {
        QCOMPARE(results.at(i).username, usernames.at(i));
        QCOMPARE(int(results.at(i).gender), genders.at(i));
    }
}

void TestContentRequests::accountSearchResultFields()
{
    // The first hit is complete, the second has a wrong type in each field it names, and the third
    // is a number instead of an object.
    const QByteArray reply = "[{\"username\": \"anna\", \"id\": \"17\", \"city\": \"Graz\", \"country\": \"AT\","
                             " \"firstName\": \"Anna\", \"lastName\": \"Berg\", \"sex\": \"FEMALE\"},"
                             " {\"username\": 5, \"id\": 18, \"city\": [\"Wien\"], \"firstName\": null}, 7]";
    const auto request = answered<UnifiedAccountsSearchRequest>(
        "POST", "/v3/accounts/free-search", reply,
        [](SessionManager* s) { return new UnifiedAccountsSearchRequest(s); });
    QVERIFY(request);
    const QList<UnifiedAccountsSearchRequest::Result> results = request->results();
    // Unusable hits are kept and not dropped, so the positions in the results match those in the
    // reply.
    QCOMPARE(results.size(), 3);
    const UnifiedAccountsSearchRequest::Result& anna = results.at(0);
    QCOMPARE(anna.id, QStringLiteral("17"));
    QCOMPARE(anna.city, QStringLiteral("Graz"));
    QCOMPARE(anna.country, QStringLiteral("AT"));
    QCOMPARE(anna.firstName, QStringLiteral("Anna"));
    QCOMPARE(anna.lastName, QStringLiteral("Berg"));
    // Values of other JSON types read as empty texts; a hit that is no object as an empty result.
    for (int i = 1; i < 3; ++i) {
        QCOMPARE(results.at(i).id, QString());
        QCOMPARE(results.at(i).city, QString());
        QCOMPARE(results.at(i).firstName, QString());
        QCOMPARE(results.at(i).gender, Backend::Account::Gender::NOT_DEFINED);
    }
}

NUVV_TEST_GUILESS_MAIN(TestContentRequests)
#include "tst_contentrequests.moc"

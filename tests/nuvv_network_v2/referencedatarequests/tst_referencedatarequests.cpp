/*
 * Sends the call-rate, country and language requests to a scripted test service and checks what
 * each makes of good, unchanged and malformed replies. Every exchange goes through fetch(), which
 * scripts one answer for a path, sends the request and waits for replyReady. The data-driven tests
 * get their request by kind from makeRequest() and read the outcome through ReferenceRequest, so
 * one body of checks serves three request classes. init() gives each run a new session and an
 * empty service log, and the log is what shows which headers were really sent.
 */
#include "requests/callratesrequest.h"
#include "requests/countriesrequest.h"
#include "requests/languagesrequest.h"
#include "support/network/signedinsession.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

// Answers are scripted, and the log is searched, under these paths, so they must equal the ones
// the request classes ask for.
const QString ratesPath = QStringLiteral("/v3/talk/call-rates");
const QString countriesPath = QStringLiteral("/v1/registration/countries2");
const QString languagesPath = QStringLiteral("/v1/registration/languages");

// The price is a JSON string such as "0.02", not a number.
QJsonObject rate(const QString& country, const QString& zone, const QString& value)
{
    return QJsonObject{{"country", country}, {"rateZoneName", zone}, {"value", value}};
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

// One of the three requests with the path it asks and the size of its result.
struct ReferenceRequest
{
    // Owned here through the base class; the methods below cast it back to the concrete type to
    // reach its results.
    std::unique_ptr<AbstractHttpRequest> request;
    QString path;

    int resultSize() const
    {
        if (auto* rates = qobject_cast<CallRatesRequest*>(request.get()))
            return rates->callRates().size();
        if (auto* countries = qobject_cast<CountriesRequest*>(request.get()))
            return countries->countries().size();
        // Whatever is neither rates nor countries is cast to languages unchecked, so a fourth kind
        // would need its own branch above this one.
        return static_cast<LanguagesRequest*>(request.get())->languages().size();
    }
    // The one result is a record built from an empty object.
    bool holdsOnlyTheEmptyKey() const
    {
        if (auto* rates = qobject_cast<CallRatesRequest*>(request.get()))
            return rates->callRates().keys() == QStringList{QString()};
        if (auto* countries = qobject_cast<CountriesRequest*>(request.get()))
            return countries->countries().keys() == QStringList{QString()};
        return static_cast<LanguagesRequest*>(request.get())->languages().keys() == QStringList{QString()};
    }
};

// The kind must match the texts in the _data() functions exactly. Any other text falls through to
// the languages request, so a misspelt row would test languages under a wrong name.
ReferenceRequest makeRequest(const QString& kind, SessionManager* session)
{
    if (kind == QLatin1String("call rates"))
        return {std::make_unique<CallRatesRequest>(session), ratesPath};
    if (kind == QLatin1String("countries"))
        return {std::make_unique<CountriesRequest>(session), countriesPath};
    return {std::make_unique<LanguagesRequest>(session), languagesPath};
}

} // namespace

class TestReferenceDataRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ratesOfOneCountryAreMerged();
    void laterCodeReplacesTheEarlier();
    void entityTags_data();
    void entityTags();
    void badReplies_data();
    void badReplies();

private:
    // False when no replyReady comes within five seconds, which is why callers wrap it in QVERIFY.
    bool fetch(AbstractHttpRequest& request, const QString& path, const TestAnswer& answer);

    // One service runs for all tests. It is declared before the session and so outlives it.
    TestService m_service;
    std::unique_ptr<SessionManager> m_session;
};

void TestReferenceDataRequests::initTestCase()
{
    // When this fails, QTest runs none of the test functions.
    QVERIFY(startServiceForRequests(m_service));
}

void TestReferenceDataRequests::init()
{
    m_session = newSignedInSession(m_service, "token");
    // A failure here skips the test function, so the tests can use the session without checking
    // it.
    QVERIFY(m_session);
    // Cleared once the session exists, so nothing logged earlier can be what entityTags() takes as
    // the first request. QTest calls init() before each data row too, so rows sharing a path stay
    // apart.
    m_service.clearLog();
}

void TestReferenceDataRequests::cleanup()
{
    // The requests are locals of the test functions and are gone by now, so none outlives the
    // session it was given.
    m_session.reset();
}

bool TestReferenceDataRequests::fetch(AbstractHttpRequest& request, const QString& path, const TestAnswer& answer)
{
    m_service.script("GET", path, {answer});
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    // wait() counts only signals that arrive after it starts, so this relies on replyReady coming
    // through the event loop and not from within sendRequest().
    return ready.wait(5000);
}

// DE appears in two forms, as a group with its own "rates" array and as a flat entry that is
// itself a rate. Both must land under one key, although AT stands between them.
void TestReferenceDataRequests::ratesOfOneCountryAreMerged()
{
    // The records keep their rates cheapest first; the prices follow the merge order.
    const QJsonObject reply{{"rates",
                             QJsonArray{
                                 QJsonObject{{"country", "DE"},
                                             {"rates", QJsonArray{rate("DE", "A", "0.02"), rate("DE", "B", "0.03")}}},
                                 rate("AT", "Fixed", "0.05"),
                                 rate("DE", "C", "0.01"),
                             }}};
    CallRatesRequest request(m_session.get());
    QVERIFY(fetch(request, ratesPath, TestAnswer::withStatus(200, json(reply))));
    const QHash<QString, Backend::CallRateInfo> rates = request.callRates();
    QCOMPARE(rates.size(), 2);
    QStringList zones;
    for (const Backend::CallRateInfo::Rate& entry : rates.value("DE").rates())
        zones.append(entry.rateZoneName);
    // C comes last in the reply but costs 0.01, less than A at 0.02 and B at 0.03, so it must
    // lead. Appending without sorting would give A, B, C.
    QCOMPARE(zones, (QStringList{"C", "A", "B"}));
    QCOMPARE(rates.value("AT").rates().size(), 1);
}

// Here a repeated code overwrites, where the rates merge.
void TestReferenceDataRequests::laterCodeReplacesTheEarlier()
{
    const QJsonObject countries{{"countryList",
                                 QJsonArray{QJsonObject{{"code", "DE"}, {"name", "Old"}},
                                            QJsonObject{{"code", "AT"}, {"name", "Austria"}},
                                            QJsonObject{{"code", "DE"}, {"name", "Germany"}}}}};
    CountriesRequest countriesRequest(m_session.get());
    QVERIFY(fetch(countriesRequest, countriesPath, TestAnswer::withStatus(200, json(countries))));
    // Three entries with two distinct codes leave two records, and DE has the name from its last
    // entry.
    QCOMPARE(countriesRequest.countries().size(), 2);
    QCOMPARE(countriesRequest.countries().value("DE").name(), QStringLiteral("Germany"));

    const QJsonObject languages{{"languageList",
                                 QJsonArray{QJsonObject{{"code", "de"}, {"name", "Deutsch alt"}},
                                            QJsonObject{{"code", "de"}, {"name", "Deutsch"}}}}};
    LanguagesRequest languagesRequest(m_session.get());
    QVERIFY(fetch(languagesRequest, languagesPath, TestAnswer::withStatus(200, json(languages))));
    QCOMPARE(languagesRequest.languages().size(), 1);
    QCOMPARE(languagesRequest.languages().value("de").name(), QStringLiteral("Deutsch"));
}

void TestReferenceDataRequests::entityTags_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("storedTag");
    QTest::addColumn<int>("status");
    // Null: the reply carries no "ETag".
    QTest::addColumn<QByteArray>("replyTag");
    // What isETagEqual() must return for the stored tag once the reply is in.
    QTest::addColumn<bool>("unchanged");

    for (const char* kind : {"call rates", "countries", "languages"}) {
        // The W/ prefix must not count in the comparison, whichever side carries it: "v7" and
        // W/"v7" are the same tag.
        QTest::addRow("%s, weak tag of a 304", kind) << kind << QByteArray("\"v7\"") << 304 << QByteArray("W/\"v7\"")
                                                     << true;
        QTest::addRow("%s, stored weak tag", kind) << kind << QByteArray("W/\"v7\"") << 304 << QByteArray("\"v7\"")
                                                   << true;
        QTest::addRow("%s, new tag", kind) << kind << QByteArray("\"v7\"") << 200 << QByteArray("\"v8\"") << false;
        // With no stored tag the request must go out unconditionally, and the reply counts as
        // changed.
        QTest::addRow("%s, first fetch", kind) << kind << QByteArray() << 200 << QByteArray("\"v8\"") << false;
        QTest::addRow("%s, no tag in the reply", kind) << kind << QByteArray("\"v7\"") << 200 << QByteArray() << false;
    }
}

void TestReferenceDataRequests::entityTags()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, storedTag);
    QFETCH(int, status);
    QFETCH(QByteArray, replyTag);
    QFETCH(bool, unchanged);

    // One body carries all three lists, so each kind finds exactly one entry of its own. A 304 has
    // no body.
    const QByteArray body = status == 304 ? QByteArray()
                                          : QByteArray("{\"rates\": [{\"country\": \"DE\"}], \"countryList\": "
                                                       "[{\"code\": \"DE\"}], \"languageList\": [{\"code\": \"de\"}]}");
    TestAnswer answer = TestAnswer::withStatus(status, body);
    if (!replyTag.isNull())
        answer.header("ETag", replyTag);

    ReferenceRequest reference = makeRequest(kind, m_session.get());
    // Must be set before sending, as the tag travels in If-None-Match.
    reference.request->setETag(storedTag);
    QSignalSpy failed(reference.request.get(), &AbstractHttpRequest::replyFailed);
    QVERIFY(fetch(*reference.request, reference.path, answer));
    // A 304 has to arrive as an ordinary reply, not as a failure.
    QCOMPARE(failed.count(), 0);

    const NuvvTest::LoggedRequest sent = m_service.requests(reference.path).first();
    // Presence is checked apart from the value, because an empty value would not tell a missing
    // header from an empty one.
    QCOMPARE(sent.hasHeader("If-None-Match"), !storedTag.isEmpty());
    QCOMPARE(sent.header("If-None-Match"), storedTag.isEmpty() ? QByteArray() : storedTag);
    QCOMPARE(reference.request->isETagEqual(storedTag), unchanged);
    QCOMPARE(reference.request->rawHeader("ETag"), replyTag.isNull() ? QByteArray() : replyTag);
    // An unchanged answer brings nothing; a changed one brings the data to keep.
    QCOMPARE(reference.resultSize(), status == 304 ? 0 : 1);
}

void TestReferenceDataRequests::badReplies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("body");
    // Entries without a usable key all fall on the same empty key, so the two elements of [7, "x"]
    // leave one record, not two.
    QTest::addColumn<int>("results");

    for (const char* kind : {"call rates", "countries", "languages"}) {
        QTest::addRow("%s, not JSON", kind) << kind << QByteArray("<html>Bad Gateway</html>") << 0;
        QTest::addRow("%s, array", kind) << kind << QByteArray("[{\"rates\": [], \"countryList\": []}]") << 0;
        QTest::addRow("%s, list missing", kind) << kind << QByteArray("{\"list\": [{\"code\": \"de\"}]}") << 0;
        QTest::addRow("%s, list not an array", kind)
            << kind << QByteArray("{\"rates\": {\"country\": \"DE\"}, \"countryList\": {\"code\": \"DE\"}, "
                                  "\"languageList\": {\"code\": \"de\"}}")
            << 0;
        // Elements that are not objects become records built from an empty object.
        QTest::addRow("%s, no objects", kind)
            << kind << QByteArray("{\"rates\": [7, \"x\"], \"countryList\": [7, \"x\"], \"languageList\": [[7]]}")
            << 1;
        // Numbers where texts are expected read as empty texts.
        QTest::addRow("%s, numeric keys", kind)
            << kind << QByteArray("{\"rates\": [{\"country\": 49}], \"countryList\": [{\"code\": 49}], "
                                  "\"languageList\": [{\"code\": 49}]}")
            << 1;
    }
}

void TestReferenceDataRequests::badReplies()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, body);
    QFETCH(int, results);

    ReferenceRequest reference = makeRequest(kind, m_session.get());
    // Even a body that is not JSON must end in replyReady, only with no results.
    QVERIFY(fetch(*reference.request, reference.path, TestAnswer::withStatus(200, body)));
    QCOMPARE(reference.resultSize(), results);
    // With no results there is no key to look at, and the check would fail on the empty list.
    if (results == 1)
        QVERIFY(reference.holdsOnlyTheEmptyKey());
}

NUVV_TEST_GUILESS_MAIN(TestReferenceDataRequests)
#include "tst_referencedatarequests.moc"

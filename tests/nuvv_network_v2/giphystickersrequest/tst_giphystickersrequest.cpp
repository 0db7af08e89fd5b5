/*
 * Sends GiphyStickersRequest to a scripted local service and checks both directions: the exact
 * request that goes out, and the sticker objects built from the reply. One service and the
 * environment variables are set up once and serve the whole run, while each test or data row gets
 * an empty request log and a new session. A test scripts the answer for a path, sends a request,
 * waits for its signal, and then reads the service's log or the request's stickers. The script has
 * to be in place before the request is sent.
 */
#include "logcapture.h"
#include "requests/giphystickersrequest.h"
#include "support/network/signedinsession.h"
#include "testmain.h"
#include "testservice.h"
#include "util/devconfig.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

// Requests by ids, and those with an unknown mode, go to this path as it stands; trending and
// search add one more segment.
const QString basePath = QStringLiteral("/v1/gifs");
// Put into ZUBB_GIF_API_KEY for the run. The expected queries below spell it out, so a change here
// has to be made there too.
const QByteArray testKey = "test-gif-key1";
// Looked up only to prove that no request arrived here, which is how a token refresh would show.
const QString signInPath = QStringLiteral("/v3/authentication/signin4");

// Builds one element of a reply's "data" array. The arguments are pasted in unescaped, so an id or
// URL must not contain quotes or backslashes. The size is pasted without added quotes: the
// default, with quotes of its own, becomes a JSON string, while 123456 without them becomes a JSON
// number.
QByteArray hit(const QByteArray& id, const QByteArray& originalUrl, const QByteArray& size = "\"123456\"")
{
    return "{\"id\": \"" + id + "\", \"images\": {\"original\": {\"url\": \"" + originalUrl
        + "\", \"width\": \"480\", \"height\": \"270\", \"size\": " + size
        + "}, \"fixed_width_downsampled\": {\"url\": \"https://media.gifs.example/" + id
        + "/200w_d.gif\", \"width\": \"200\", \"height\": \"113\"}}}";
}

} // namespace

// The slots run in the order they are declared. Those that alter the environment or the session
// must leave the next ones the state that initTestCase() and init() provide.
class TestGiphyStickersRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void queryItems_data();
    void queryItems();
    void searchTextStaysInsideItsItem();
    void noSessionHeaders();
    void keyComesFromTheSetting();
    void keyIsNeverLogged();
    void stickersFromHits();
    void badHits_data();
    void badHits();
    void badReplies_data();
    void badReplies();
    void readersOfAStickerObject();
    void unauthorisedIsRetriedWithoutTokenRefresh();

private:
    // Shared by the tests that look only at the parsed result, not at what was sent.
    QList<QJsonObject> fetch(const QByteArray& reply);

    TestService m_service;
    // Requests get this as a raw pointer. They are locals of the test functions, so they are gone
    // before cleanup() destroys the session.
    std::unique_ptr<SessionManager> m_session;
};

void TestGiphyStickersRequest::initTestCase()
{
    // Comes first because the service's origin goes into the environment next, and every session
    // is created after that.
    QVERIFY(m_service.start());
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    qputenv("ZUBB_TIME_SCALE", "50");
    qputenv("ZUBB_GIF_API_KEY", testKey);
}

void TestGiphyStickersRequest::init()
{
    // Runs before each data row as well, so counts and first() in a test refer to that row's own
    // requests.
    m_service.clearLog();
    m_session.reset(new SessionManager(BackendServerEnvironment::LiveBackend, QStringLiteral("TALK;test;1;2;3")));
    // The state is set by hand instead of signing in, which keeps sign-in traffic out of the
    // service's log.
    m_session->setSessionState(SessionManager::Connected);
}

void TestGiphyStickersRequest::cleanup()
{
    m_session.reset();
}

// Answers a trending request with the given body and status 200, and returns the stickers parsed
// from it.
QList<QJsonObject> TestGiphyStickersRequest::fetch(const QByteArray& reply)
{
    m_service.script("GET", basePath + QStringLiteral("/trending"), {TestAnswer::withStatus(200, reply)});
    GiphyStickersRequest request(GiphyStickersRequest::Trending, m_session.get());
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    // QVERIFY cannot be used in a function that returns a value, so a timeout is reported as a
    // list with one marker object. An empty list would not do: badReplies() expects exactly that
    // and would pass without any reply.
    if (!ready.wait(5000))
        return {QJsonObject{{"failed", true}}};
    return request.stickers();
}

void TestGiphyStickersRequest::queryItems_data()
{
    // Plain numbers instead of the enum's names, so that a value outside the enum, 7 below, fits
    // in the same column.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("query");

    // Empty language, search text and ids leave out their items altogether, while an offset of 0
    // is still sent.
    QTest::newRow("trending") << 0 << "" << "" << "" << 0 << "/v1/gifs/trending"
                              << QByteArray("api_key=test-gif-key1&fmt=json&limit=20&offset=0&rating=pg");
    QTest::newRow("trending, next page in German")
        << 0 << "" << "de" << "" << 40 << "/v1/gifs/trending"
        << QByteArray("api_key=test-gif-key1&fmt=json&limit=20&offset=40&rating=pg&lang=de");
    QTest::newRow("search") << 1 << "cats" << "en" << "" << 20 << "/v1/gifs/search"
                            << QByteArray("api_key=test-gif-key1&fmt=json&limit=20&offset=20&rating=pg&lang=en&q=cats");
    // The comma between the ids is percent-encoded, so "abc,def" travels as abc%2Cdef.
    QTest::newRow("by ids") << 2 << "" << "" << "abc,def" << 0 << "/v1/gifs"
                            << QByteArray("api_key=test-gif-key1&fmt=json&limit=20&offset=0&rating=pg&ids=abc%2Cdef");
    // An unknown mode falls back to the bare path with just the common items.
    QTest::newRow("unknown mode") << 7 << "" << "" << "" << 0 << "/v1/gifs"
                                  << QByteArray("api_key=test-gif-key1&fmt=json&limit=20&offset=0&rating=pg");
}

void TestGiphyStickersRequest::queryItems()
{
    QFETCH(int, mode);
    QFETCH(QString, searchText);
    QFETCH(QString, language);
    QFETCH(QString, ids);
    QFETCH(int, offset);
    QFETCH(QString, path);
    QFETCH(QByteArray, query);

    // An empty "data" array is enough here, since only the outgoing request is examined.
    m_service.script("GET", path, {TestAnswer::withStatus(200, "{\"data\": []}")});
    GiphyStickersRequest request(mode, m_session.get());
    QCOMPARE(request.requestType(), int(AbstractHttpRequest::GiphyStickers));
    request.setSearchText(searchText);
    request.setLanguage(language);
    request.setIds(ids);
    request.setOffset(offset);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(5000));

    const QList<LoggedRequest> sent = m_service.requests(path);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("GET"));
    // Compares the raw bytes, so the order of the items and their encoding matter as well as their
    // values.
    QCOMPARE(sent.first().target, path.toUtf8() + '?' + query);
}

void TestGiphyStickersRequest::searchTextStaysInsideItsItem()
{
    const QString path = basePath + QStringLiteral("/search");
    m_service.script("GET", path, {TestAnswer::withStatus(200, "{\"data\": []}")});
    GiphyStickersRequest request(GiphyStickersRequest::Search, m_session.get());
    // The text holds characters with a meaning in a URL: a raw "&" would start another item and a
    // raw "#" would cut off the rest as a fragment. The "ü" must go out as its two UTF-8 bytes, C3
    // BC.
    request.setSearchText(QStringLiteral("tom & jerry=fün#1"));
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(5000));

    const QByteArray target = m_service.requests(path).first().target;
    QVERIFY2(target.endsWith("&q=tom%20%26%20jerry%3Df%C3%BCn%231"), target.constData());
    // Parsed while still fully encoded, so that the %26 and %23 inside the value are not mistaken
    // for separators. Only the single value is decoded afterwards.
    const QUrlQuery query(QUrl::fromEncoded(target).query(QUrl::FullyEncoded));
    QCOMPARE(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("tom & jerry=fün#1"));
    // api_key, fmt, limit, offset, rating and q. No language was set, so there is no lang; a
    // leaked "&" would make it seven.
    QCOMPARE(query.queryItems().size(), 6);
}

void TestGiphyStickersRequest::noSessionHeaders()
{
    // Signed in, with a token that the service's own requests would carry.
    m_session = NuvvTest::signedInSession(m_service, "secret");
    // Replaces the session from init(). Without this check and the next, the missing Authorization
    // header could simply mean that there was no token to send.
    QVERIFY(m_session);
    QCOMPARE(m_session->authToken(), QStringLiteral("secret"));

    const QString path = basePath + QStringLiteral("/trending");
    m_service.script("GET", path, {TestAnswer::withStatus(200, "{\"data\": []}")});
    GiphyStickersRequest request(GiphyStickersRequest::Trending, m_session.get());
    // Set on purpose: even with an ETag, no If-None-Match may go out.
    request.setETag("\"v1\"");
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(5000));

    const LoggedRequest sent = m_service.requests(path).first();
    for (const QByteArray& name : {QByteArray("Authorization"), QByteArray("Content-Type"), QByteArray("Accept"),
                                   QByteArray("If-None-Match")})
        QVERIFY2(!sent.hasHeader(name), name.constData());
    // The sessions from init() are created with a string that starts with "TALK;", and this
    // request must not present itself that way.
    QVERIFY(!sent.header("User-Agent").startsWith("TALK;"));
}

void TestGiphyStickersRequest::keyComesFromTheSetting()
{
    const QString path = basePath + QStringLiteral("/trending");
    m_service.script("GET", path, {TestAnswer::withStatus(200, "{\"data\": []}")});
    // The empty entry stands for the variable being unset, not for it being set to an empty value.
    const QList<QByteArray> keys = {QByteArray("another-key-2"), QByteArray()};
    for (const QByteArray& key : keys) {
        // Makes first() below the request of this round, not that of the previous one.
        m_service.clearLog();
        if (key.isEmpty())
            qunsetenv("ZUBB_GIF_API_KEY");
        else
            qputenv("ZUBB_GIF_API_KEY", key);
        // Built anew after the variable has changed, so the test passes only if the key is not
        // remembered from an earlier request.
        GiphyStickersRequest request(GiphyStickersRequest::Trending, m_session.get());
        QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
        request.sendRequest();
        QVERIFY(ready.wait(5000));
        const QUrlQuery query(QUrl::fromEncoded(m_service.requests(path).first().target));
        const QString sentKey = query.queryItemValue(QStringLiteral("api_key"));
        // With the variable unset a key is still sent. Only its length is checked.
        if (key.isEmpty())
            QCOMPARE(sentKey.size(), 13);
        else
            QCOMPARE(sentKey, QString::fromUtf8(key));
    }
    // The next test searches the log for testKey, which proves something only if that key is in
    // use again.
    qputenv("ZUBB_GIF_API_KEY", testKey);
}

void TestGiphyStickersRequest::keyIsNeverLogged()
{
    const QString path = basePath + QStringLiteral("/trending");
    m_service.script("GET", path, {TestAnswer::withStatus(200, "{\"data\": []}")});
    // Must exist before the overrides are logged and the request is sent, so that the messages of
    // both are captured.
    NuvvTest::LogCapture log;
    DevConfig::logActiveOverrides();
    GiphyStickersRequest request(GiphyStickersRequest::Trending, m_session.get());
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(5000));
    const QString logged = log.messages().join(QLatin1Char('\n'));
    // Checked before the key's absence: it shows that the setting was logged and captured, so the
    // next check cannot pass on an empty log.
    QVERIFY2(logged.contains(QLatin1String("ZUBB_GIF_API_KEY=(hidden)")), qPrintable(logged));
    QVERIFY(!logged.contains(QString::fromLatin1(testKey)));
}

void TestGiphyStickersRequest::stickersFromHits()
{
    // The second and third hits differ in id but share the original URL, which the hash
    // comparisons at the end rely on.
    const QList<QJsonObject> stickers =
        fetch("{\"data\": [" + hit("abc", "https://media.gifs.example/abc/giphy.gif") + ", "
              + hit("def", "https://media.gifs.example/shared.gif") + ", "
              + hit("ghi", "https://media.gifs.example/shared.gif") + "]}");
    QCOMPARE(stickers.size(), 3);

    const QJsonObject& first = stickers.first();
    QCOMPARE(first.value("id").toString(), QStringLiteral("abc"));
    QCOMPARE(first.value("sticker_id").toString(), QStringLiteral("abc"));
    QCOMPARE(first.value("original_url").toString(), QStringLiteral("https://media.gifs.example/abc/giphy.gif"));
    // The reply holds "480" as a string, but the sticker must hold a number: toInt(-1) gives -1
    // for a string or a missing value. The same goes for the other measures.
    QCOMPARE(first.value("original_width").toInt(-1), 480);
    QCOMPARE(first.value("original_height").toInt(-1), 270);
    QCOMPARE(first.value("original_size").toInt(-1), 123456);
    QCOMPARE(first.value("downsampled_url").toString(), QStringLiteral("https://media.gifs.example/abc/200w_d.gif"));
    QCOMPARE(first.value("downsampled_width").toInt(-1), 200);
    QCOMPARE(first.value("downsampled_height").toInt(-1), 113);
    // The nine values checked above and the hash, with nothing else added.
    QCOMPARE(first.size(), 10);

    const QString hash = first.value("sticker_hash").toString();
    // SHA-1 gives 160 bits, and at four bits per digit that is 40 hex digits, in lower case here.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(hash).hasMatch());
    QCOMPARE(hash, QString::fromLatin1(QCryptographicHash::hash("https://media.gifs.example/abc/giphy.gif",
                                                                QCryptographicHash::Sha1)
                                           .toHex()));
    // The hash follows the URL, not the GIF's id.
    QCOMPARE(stickers.at(1).value("sticker_hash"), stickers.at(2).value("sticker_hash"));
    QVERIFY(stickers.at(1).value("sticker_hash") != first.value("sticker_hash"));
}

void TestGiphyStickersRequest::badHits_data()
{
    QTest::addColumn<QByteArray>("hitJson");
    QTest::addColumn<int>("originalSize");
    QTest::addColumn<QString>("originalUrl");
    QTest::addColumn<int>("downsampledWidth");

    // Only a string of decimal digits counts as a size. A JSON number gives 0, and so does "12kB",
    // not 12. The rest of the hit is still used.
    QTest::newRow("size as a JSON number") << hit("a", "u", "123456") << 0 << "u" << 200;
    QTest::newRow("size not decimal") << hit("a", "u", "\"12kB\"") << 0 << "u" << 200;
    QTest::newRow("without images") << QByteArray("{\"id\": \"a\"}") << 0 << "" << 0;
    QTest::newRow("images not an object") << QByteArray("{\"id\": \"a\", \"images\": [1]}") << 0 << "" << 0;
    // Each part is read separately: the missing preview gives width 0, while the size "9" of the
    // original is still read as 9.
    QTest::newRow("without the preview")
        << QByteArray("{\"id\": \"a\", \"images\": {\"original\": {\"url\": \"u\", \"size\": \"9\"}}}") << 9 << "u" << 0;
    QTest::newRow("hit not an object") << QByteArray("42") << 0 << "" << 0;
}

void TestGiphyStickersRequest::badHits()
{
    QFETCH(QByteArray, hitJson);
    const QList<QJsonObject> stickers = fetch("{\"data\": [" + hitJson + "]}");
    // A damaged hit is kept as a sticker with empty values instead of being dropped, even when it
    // is just the number 42.
    QCOMPARE(stickers.size(), 1);
    // A missing key would give -1, so an expected 0 means that the sticker really contains a 0.
    QTEST(stickers.first().value("original_size").toInt(-1), "originalSize");
    QTEST(stickers.first().value("original_url").toString(), "originalUrl");
    QTEST(stickers.first().value("downsampled_width").toInt(-1), "downsampledWidth");
    // Holds for the rows without a URL too, so a sticker can be expected to have a hash.
    QCOMPARE(stickers.first().value("sticker_hash").toString().size(), 40);
}

void TestGiphyStickersRequest::badReplies_data()
{
    // Each body is sent with status 200, so the content alone has to lead to the empty result.
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("not JSON") << QByteArray("<html>rate limited</html>");
    QTest::newRow("array") << QByteArray("[" + hit("a", "u") + "]");
    QTest::newRow("without data") << QByteArray("{\"meta\": {\"status\": 200}}");
    // A single hit in place of the array is not accepted as a list of one.
    QTest::newRow("data not an array") << QByteArray("{\"data\": " + hit("a", "u") + "}");
    QTest::newRow("empty body") << QByteArray();
}

void TestGiphyStickersRequest::badReplies()
{
    QFETCH(QByteArray, reply);
    // The marker that fetch() returns after a timeout differs from an empty list, so this also
    // proves that replyReady was emitted.
    QCOMPARE(fetch(reply), QList<QJsonObject>());
}

void TestGiphyStickersRequest::readersOfAStickerObject()
{
    // Uses a sticker that the request built itself, so the readers are tested against the key
    // names and value types really written.
    const QList<QJsonObject> stickers = fetch("{\"data\": [" + hit("abc", "https://media.gifs.example/a.gif") + "]}");
    QCOMPARE(stickers.size(), 1);
    const QJsonObject& sticker = stickers.first();
    QCOMPARE(GiphyStickersRequest::stickerId(sticker), QStringLiteral("abc"));
    QCOMPARE(GiphyStickersRequest::stickerHash(sticker), sticker.value("sticker_hash").toString());
    QCOMPARE(GiphyStickersRequest::originalUrl(sticker), QUrl(QStringLiteral("https://media.gifs.example/a.gif")));
    QCOMPARE(GiphyStickersRequest::originalSize(sticker), QSize(480, 270));
    QCOMPARE(GiphyStickersRequest::originalFileSize(sticker), 123456);
    QCOMPARE(GiphyStickersRequest::downsampledUrl(sticker),
             QUrl(QStringLiteral("https://media.gifs.example/abc/200w_d.gif")));
    QCOMPARE(GiphyStickersRequest::downsampledSize(sticker), QSize(200, 113));

    // Missing values read as zero or empty. The sizes are QSize(0, 0), which differs from a
    // default QSize() of -1 by -1.
    const QJsonObject empty;
    QCOMPARE(GiphyStickersRequest::stickerId(empty), QString());
    QCOMPARE(GiphyStickersRequest::originalSize(empty), QSize(0, 0));
    QCOMPARE(GiphyStickersRequest::originalFileSize(empty), 0);
    QCOMPARE(GiphyStickersRequest::downsampledSize(empty), QSize(0, 0));
    QVERIFY(GiphyStickersRequest::originalUrl(empty).isEmpty());
}

void TestGiphyStickersRequest::unauthorisedIsRetriedWithoutTokenRefresh()
{
    const QString path = basePath + QStringLiteral("/trending");
    // Answers are given in order: the first attempt gets 401, the second 200.
    m_service.script("GET", path, {TestAnswer::withStatus(401), TestAnswer::withStatus(200, "{\"data\": []}")});
    GiphyStickersRequest request(GiphyStickersRequest::Trending, m_session.get());
    QSignalSpy unauthorised(&request, &AbstractHttpRequest::replyUnauthorized);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
    // The 401 is dealt with inside the request: the caller sees only the final replyReady. The two
    // counts below show one plain repeat and no sign-in between.
    QCOMPARE(unauthorised.count(), 0);
    QCOMPARE(m_service.requestCount(path), 2);
    QCOMPARE(m_service.requestCount(signInPath), 0);
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
NUVV_TEST_GUILESS_MAIN(TestGiphyStickersRequest)
#include "tst_giphystickersrequest.moc"

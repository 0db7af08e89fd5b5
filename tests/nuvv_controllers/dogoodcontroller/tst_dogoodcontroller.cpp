/*
 * Tests a DoGoodController against a test service with scripted HTTP answers: when a fetched state
 * starts or stops the refresh timer, how the interval follows from the expiry time, what a reset
 * or a failed request leaves behind, and how history pages are asked for and delivered. A test
 * scripts the answers for a path, lets the controller ask, waits for its signal and then reads
 * doGood() and refreshTimer(). The clock is pinned to kNow and expiry times are offsets from it,
 * so intervals come out exact. Controllers are local to their tests and so are gone before
 * cleanup() drops the session they were given.
 */
#include "dogoodcontroller.h"

#include "support/network/signedinsession.h"
#include "testmain.h"
#include "testservice.h"
#include "util/clock.h"
#include "util/timing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <climits>
#include <memory>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QByteArray kToken("charity-token");
const QString kStatusPath = QStringLiteral("/v3/do-good/status");
const QString kHistoryPath = QStringLiteral("/v3/do-good/history");
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

QJsonObject item(const QString& id, const QString& status)
{
    // JSON numbers are doubles in Qt, which hold a millisecond time like this one exactly.
    return QJsonObject{{"id", id}, {"time", 1700000000000.0}, {"amount", "0.10"}, {"status", status}};
}

// A state that expires `expiresInMs` after the test's clock, with `items`.
TestAnswer stateAnswer(qint64 expiresInMs, const QJsonArray& items)
{
    // As the clock stands at kNow, the offset is the time left: 90000 leaves 90 s, and -5000 makes
    // a state that ran out 5 s ago.
    const QJsonObject state{{"expireTime", double(kNow.toMSecsSinceEpoch() + expiresInMs)},
                            {"counter", 4},
                            {"highscore", 9},
                            {"items", items}};
    return TestAnswer::withStatus(200, QJsonDocument(state).toJson(QJsonDocument::Compact));
}

// Two items, so that their number tells this state from an empty one.
const QJsonArray kItems{item("it-1", "INCREASED"), item("it-2", "NONE")};

} // namespace

class TestDoGoodController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refreshWhenTheStateExpires_data();
    void refreshWhenTheStateExpires();
    void expiredStateIsAskedAgainLater();
    void stateWithoutItemsStopsTheTimer();
    void timerFetchesAgain();
    void resetKeepsTheTimer();
    void failedStatusKeepsTheState();
    void historyPages_data();
    void historyPages();
    void failedHistory();

private:
    // Asks for the state and waits until it has been handled.
    bool fetchState(DoGoodController& controller);

    // Started once and shared by the tests, while the session below is made anew for each.
    TestService m_service;
    std::unique_ptr<SessionManager> m_session;
};

void TestDoGoodController::initTestCase()
{
    QVERIFY(startServiceForRequests(m_service));
    // QSignalSpy can record the item list of fetchedItemsReceived only if its type is registered;
    // historyPages() reads it back from there.
    qRegisterMetaType<QList<Backend::DoGoodItem>>();
}

void TestDoGoodController::init()
{
    Clock::setForTest(kNow);
    m_session = NuvvTest::signedInSession(m_service, kToken);
    QVERIFY(m_session);
}

void TestDoGoodController::cleanup()
{
    m_session.reset();
    Clock::resetForTest();
}

// The spy exists before the request, so no signal is missed, and the count of 1 makes the helper
// fail if one answer is announced twice.
bool TestDoGoodController::fetchState(DoGoodController& controller)
{
    QSignalSpy changed(&controller, &DoGoodController::doGoodChanged);
    controller.requestDoGood();
    return changed.wait(10000) && changed.count() == 1;
}

void TestDoGoodController::refreshWhenTheStateExpires_data()
{
    QTest::addColumn<qint64>("expiresInMs");
    QTest::addColumn<int>("interval");

    QTest::newRow("in 90 s") << qint64(90000) << 90000;
    // The smallest time left must stay 1: a repeating timer with interval 0 would fire on every
    // pass of the event loop.
    QTest::newRow("in a millisecond") << qint64(1) << 1;
    // Forty days are 3456000000 ms, more than the 2147483647 an int interval can hold, so the
    // interval is capped at INT_MAX. The qint64 on the first factor keeps the product itself from
    // overflowing.
    QTest::newRow("beyond what a timer holds") << qint64(40) * 24 * 3600 * 1000 << INT_MAX;
}

void TestDoGoodController::refreshWhenTheStateExpires()
{
    QFETCH(qint64, expiresInMs);
    m_service.script("GET", kStatusPath, {stateAnswer(expiresInMs, kItems)});
    DoGoodController controller(m_session.get());

    QVERIFY(fetchState(controller));
    QVERIFY(controller.refreshTimer()->isActive());
    QTEST(controller.refreshTimer()->interval(), "interval");
    // A repeating timer goes on firing without being started again, also after a refresh that
    // failed.
    QVERIFY(!controller.refreshTimer()->isSingleShot());
    const Backend::DoGood state = controller.doGood();
    QCOMPARE(state.counter(), 4);
    QCOMPARE(state.highscore(), 9);
    QCOMPARE(state.items().size(), 2);
    QCOMPARE(state.expireTime(), kNow.toMSecsSinceEpoch() + expiresInMs);
}

void TestDoGoodController::expiredStateIsAskedAgainLater()
{
    m_service.script("GET", kStatusPath, {stateAnswer(-5000, kItems)});
    DoGoodController controller(m_session.get());

    QVERIFY(fetchState(controller));
    QCOMPARE(controller.doGood().items().size(), 2);
    QVERIFY(controller.refreshTimer()->isActive());
    // There is no time left to count down, so a fixed, scaled delay takes the place of the
    // negative one. The state is still accepted with its two items.
    QCOMPARE(controller.refreshTimer()->interval(), Timing::scaled(60000));
    // Leaves time for a repeated request to show up, if the expired state caused one at once.
    QTest::qWait(200);
    QCOMPARE(m_service.requestCount(kStatusPath), 1);
}

void TestDoGoodController::stateWithoutItemsStopsTheTimer()
{
    // Both states run out in 90 s, so only the missing items can be what stops the timer.
    m_service.script("GET", kStatusPath, {stateAnswer(90000, kItems), stateAnswer(90000, QJsonArray())});
    DoGoodController controller(m_session.get());

    QVERIFY(fetchState(controller));
    QVERIFY(controller.refreshTimer()->isActive());
    QVERIFY(fetchState(controller));
    QVERIFY(!controller.refreshTimer()->isActive());
    QVERIFY(!controller.doGood().hasItems());
    // The empty state is stored and not thrown away: its counter can be read although it has no
    // items.
    QCOMPARE(controller.doGood().counter(), 4);
}

void TestDoGoodController::timerFetchesAgain()
{
    // The refresh is answered well after the 30 ms period: the repeating timer must not ask
    // again while it is on its way.
    TestAnswer slowRefresh = stateAnswer(90000, kItems);
    slowRefresh.delayMs = 300;
    // The first state sets a period of 30 ms and the refresh takes 300 ms, so about ten timeouts
    // fall into the wait. QTimer runs in real time, whatever the pinned clock says.
    m_service.script("GET", kStatusPath, {stateAnswer(30, kItems), slowRefresh});
    DoGoodController controller(m_session.get());
    QSignalSpy changed(&controller, &DoGoodController::doGoodChanged);

    controller.requestDoGood();
    QVERIFY(QTest::qWaitFor([&] { return changed.count() == 2; }, 10000));
    // Two requests in all, the first one and a single refresh; the timeouts in between added none.
    QCOMPARE(m_service.requestCount(kStatusPath), 2);
    QCOMPARE(controller.refreshTimer()->interval(), 90000);
}

void TestDoGoodController::resetKeepsTheTimer()
{
    m_service.script("GET", kStatusPath, {stateAnswer(90000, kItems)});
    DoGoodController controller(m_session.get());
    QVERIFY(fetchState(controller));
    // Created after the fetch, so it would record only what reset() emits.
    QSignalSpy changed(&controller, &DoGoodController::doGoodChanged);

    controller.reset();
    QVERIFY(!controller.doGood().hasItems());
    QCOMPARE(controller.doGood().expireTime(), 0);
    // The state is empty again, but the timer stays active, so the next timeout can fetch a new
    // one.
    QVERIFY(controller.refreshTimer()->isActive());
    QVERIFY(changed.isEmpty());
}

void TestDoGoodController::failedStatusKeepsTheState()
{
    m_service.script("GET", kStatusPath, {stateAnswer(90000, kItems), TestAnswer::withStatus(500)});
    DoGoodController controller(m_session.get());
    QVERIFY(fetchState(controller));
    QSignalSpy failed(&controller, &DoGoodController::requestFailed);
    QSignalSpy changed(&controller, &DoGoodController::doGoodChanged);

    controller.requestDoGood();
    QVERIFY(failed.wait(10000));
    // A failed request is told by requestFailed alone. The earlier items stay readable, and the
    // timer keeps its 90 s.
    QVERIFY(changed.isEmpty());
    QCOMPARE(controller.doGood().items().size(), 2);
    QVERIFY(controller.refreshTimer()->isActive());
    QCOMPARE(controller.refreshTimer()->interval(), 90000);
}

void TestDoGoodController::historyPages_data()
{
    QTest::addColumn<QString>("olderThanId");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("newest page") << QString() << QByteArray("{\"olderThanId\":\"\"}");
    // A null and an empty string must give the same body: the field is sent as an empty string,
    // neither left out nor written as null.
    QTest::newRow("empty id") << QStringLiteral("") << QByteArray("{\"olderThanId\":\"\"}");
    QTest::newRow("after an item") << QStringLiteral("it-2") << QByteArray("{\"olderThanId\":\"it-2\"}");
}

void TestDoGoodController::historyPages()
{
    QFETCH(QString, olderThanId);
    // The answer has the form of a whole state, with an expiry time and counters, but only its
    // items may be used.
    m_service.script("POST", kHistoryPath, {stateAnswer(0, QJsonArray{item("it-3", "DECREASED")})});
    DoGoodController controller(m_session.get());
    QSignalSpy received(&controller, &DoGoodController::fetchedItemsReceived);

    controller.requestHistoryOlderThan(olderThanId);
    QVERIFY(received.wait(10000));
    // The first argument of the first recorded emission.
    const auto items = received.first().first().value<QList<Backend::DoGoodItem>>();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().id(), QStringLiteral("it-3"));
    QCOMPARE(items.first().status(), Backend::DoGoodItem::DECREASED);
    QTEST(m_service.requests(kHistoryPath).first().body, "body");
    // A history page must neither replace the current state nor start the refresh timer.
    QVERIFY(!controller.doGood().hasItems());
    QVERIFY(!controller.refreshTimer()->isActive());
}

void TestDoGoodController::failedHistory()
{
    m_service.script("POST", kHistoryPath, {TestAnswer::withStatus(500)});
    DoGoodController controller(m_session.get());
    QSignalSpy received(&controller, &DoGoodController::fetchedItemsReceived);
    QSignalSpy failed(&controller, &DoGoodController::requestFailed);

    controller.requestHistoryOlderThan(QStringLiteral("it-1"));
    QVERIFY(failed.wait(10000));
    // A failed page is reported through the same signal as a failed state, and no empty list is
    // delivered that could pass for the end of the history.
    QVERIFY(received.isEmpty());
}

NUVV_TEST_GUILESS_MAIN(TestDoGoodController)

#include "tst_dogoodcontroller.moc"

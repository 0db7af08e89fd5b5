/*
 * Checks which notification requests the controller sends, what it makes of the answers and when
 * it signals a new badge count. init() pins the clock and signs in a session; a test then usually
 * scripts the service's answers, builds a controller on that session, triggers a request and waits
 * for its effect before it reads the logged body. Answers have to be scripted before the request
 * goes out. The tests share one service, so checks on the first request or the number of requests
 * rely on a log that starts empty.
 */
#include "myzubbcontroller.h"

#include "requests/abstracthttprequest.h"
#include "support/network/signedinsession.h"
#include "testmain.h"
#include "testservice.h"
#include "util/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QByteArray kToken("feed-token");
// The three paths below contain this id, so they have to change along with it.
const QString kAccountId = QStringLiteral("4711");
const QString kSearchPath = QStringLiteral("/notifications/accounts/4711/search/notifications3");
const QString kCountPath = QStringLiteral("/notifications/accounts/4711/new-notifications-count3");
const QString kDeletePath = QStringLiteral("/notifications/accounts/4711/notifications2/1700000000123");
// Given in UTC so that the expected milliseconds, 1772366400000, do not depend on the time zone of
// the machine.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// An accepted invitation; the service writes its numbers as texts.
QJsonObject notification(qint64 created, const QString& status)
{
    return QJsonObject{{"created", QString::number(created)},
                       {"status", status},
                       {"groupName", "REGISTRATION"},
                       {"typeName", "Invitation Accepted"},
                       {"content", "bob"}};
}

// globalCount follows the list, but the page number stays "0" even when a test asks for page 2;
// which page was wanted shows in the request body alone.
TestAnswer pageAnswer(const QJsonArray& notifications)
{
    const QJsonObject page{{"pageNumber", "0"},
                           {"pageSize", "20"},
                           {"globalCount", QString::number(notifications.size())},
                           {"numberOfPages", "1"},
                           {"notifications", notifications}};
    return TestAnswer::withStatus(200, QJsonDocument(page).toJson(QJsonDocument::Compact));
}

TestAnswer countAnswer(qint64 count)
{
    // A bare JSON number, since a quoted one is not taken as a count (see the "no number" row of
    // unreadCount_data()).
    return TestAnswer::withStatus(200, QByteArray("{\"value\": ") + QByteArray::number(count) + "}");
}

// A body that is no JSON object comes back as an empty object, where contains() is false for any
// key. A check that a key is absent therefore needs a check on a present value beside it.
QJsonObject bodyOf(const LoggedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class TestMyZubbController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageRequest();
    void unreadCount_data();
    void unreadCount();
    void dismissingTheNewOnesEmptiesTheBadge();
    void markAsViewed();
    void markAsViewedWithoutAccount();
    void lastViewedRules();
    void accountSwitch();
    void failures();

private:
    std::unique_ptr<MyZubbController> newController();
    // Waits for the page the controller delivers next.
    bool waitForPage(MyZubbController& controller);

    TestService m_service;
    std::unique_ptr<SessionManager> m_session;
};

void TestMyZubbController::initTestCase()
{
    QVERIFY(startServiceForRequests(m_service));
    // Lets QSignalSpy keep the page as a QVariant, from which pageRequest() takes it back with
    // value().
    qRegisterMetaType<Backend::MyZubbNotification>();
}

void TestMyZubbController::init()
{
    // Requests carry this time as olderThan; with a running clock the exact comparisons with kNow
    // would fail.
    Clock::setForTest(kNow);
    m_session = NuvvTest::signedInSession(m_service, kToken);
    QVERIFY(m_session);
}

void TestMyZubbController::cleanup()
{
    // Controllers are built on a plain pointer to this session. They are locals of the test
    // functions, so they are gone before cleanup() runs.
    m_session.reset();
    Clock::resetForTest();
}

std::unique_ptr<MyZubbController> TestMyZubbController::newController()
{
    auto controller = std::make_unique<MyZubbController>(m_session.get());
    // Without an account no request goes out, as markAsViewedWithoutAccount() shows.
    controller->setAccountId(kAccountId);
    return controller;
}

// The spy starts listening on entry, so call this right after the request, before the event loop
// runs again; a page delivered earlier would be missed. Returns false if none comes within ten
// seconds.
bool TestMyZubbController::waitForPage(MyZubbController& controller)
{
    QSignalSpy received(&controller, &MyZubbController::myZubbRequestReceived);
    return received.wait(10000);
}

void TestMyZubbController::pageRequest()
{
    m_service.script("POST", kSearchPath, {pageAnswer({notification(100, "NEW")})});
    auto controller = newController();
    QSignalSpy sent(controller.get(), &MyZubbController::myZubbRequestSent);
    QSignalSpy received(controller.get(), &MyZubbController::myZubbRequestReceived);

    // 15 is 1+2+4+8 and comes out as four group names; 124 is 4+8+16+32+64 and comes out as five
    // type names. Their order is checked too.
    controller->requestRecentNotificationMyZubb(20, 2, 15, 124);
    QCOMPARE(sent.count(), 1);
    QVERIFY(received.wait(10000));
    const auto page = received.first().first().value<Backend::MyZubbNotification>();
    QCOMPARE(page.notifications().size(), 1);

    const QJsonObject body = bodyOf(m_service.requests(kSearchPath).first());
    QCOMPARE(body.value("groupNames").toArray(), QJsonArray({"SYSTEM", "TALK", "REGISTRATION", "EARNINGS"}));
    QCOMPARE(body.value("typeNames").toArray(),
             QJsonArray({"New Friends", "Account Search", "Own Feather", "Invitation Accepted", "Friend Feather"}));
    QCOMPARE(body.value("pageNumber").toInt(), 2);
    QCOMPARE(body.value("pageSize").toInt(), 20);
    // The milliseconds do not fit an int, for which toInt() would give its default, but a double
    // holds them exactly.
    QCOMPARE(body.value("olderThan").toDouble(), double(kNow.toMSecsSinceEpoch()));
    // Set for a plain fetch and left out by requestMarkAsViewed(), which sends a status instead.
    QCOMPARE(body.value("skipMarkViewed").toBool(), true);
    QVERIFY(!body.contains("status"));
    QVERIFY(!body.contains("newerThan"));
}

void TestMyZubbController::unreadCount_data()
{
    QTest::addColumn<QByteArray>("reply");
    // An empty list means that the signal must stay silent. A count of 0 equals the starting value
    // and is no change; a text or a negative number is not accepted and leaves the count at 0.
    QTest::addColumn<QVariantList>("emitted");

    QTest::newRow("five new") << QByteArray("{\"value\": 5}") << QVariantList{qulonglong(5)};
    QTest::newRow("none new") << QByteArray("{\"value\": 0}") << QVariantList{};
    QTest::newRow("no number") << QByteArray("{\"value\": \"5\"}") << QVariantList{};
    QTest::newRow("negative") << QByteArray("{\"value\": -3}") << QVariantList{};
}

void TestMyZubbController::unreadCount()
{
    QFETCH(QByteArray, reply);
    QFETCH(QVariantList, emitted);
    m_service.script("POST", kCountPath, {TestAnswer::withStatus(200, reply)});
    auto controller = newController();
    QSignalSpy changed(controller.get(), &MyZubbController::unreadCountChanged);

    controller->requestUnreadCountMyZubb();
    // Rows without a signal give nothing to wait for. So wait until the request has reached the
    // service, then until its object has left the session; otherwise the count could be read
    // before the answer is handled.
    QVERIFY(QTest::qWaitFor([&] { return m_service.requestCount(kCountPath) == 1; }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return m_session->findChildren<AbstractHttpRequest*>().isEmpty(); }, 10000));

    QVariantList counts;
    for (const QList<QVariant>& arguments : changed)
        counts << arguments.first();
    QCOMPARE(counts, emitted);
    QCOMPARE(controller->unreadCount(), emitted.isEmpty() ? 0ULL : 5ULL);

    const QJsonObject body = bodyOf(m_service.requests(kCountPath).first());
    QCOMPARE(body.value("status").toString(), QStringLiteral("NEW"));
    QCOMPARE(body.value("groupNames").toArray().size(), 4);
    QCOMPARE(body.value("typeNames").toArray().size(), 5);
    // No page has been loaded, so there is no viewed time to count from; lastViewedRules() covers
    // the case with one.
    QCOMPARE(body.value("newerThan").toDouble(), 0.0);
    QCOMPARE(body.value("olderThan").toDouble(), double(kNow.toMSecsSinceEpoch()));
}

// Five new, then each dismissed: once the last is gone the service counts none, and the
// badge goes with it.
void TestMyZubbController::dismissingTheNewOnesEmptiesTheBadge()
{
    m_service.script("POST", kCountPath,
                     {TestAnswer::withStatus(200, "{\"value\": 5}"), TestAnswer::withStatus(200, "{\"value\": 0}")});
    m_service.script("DELETE", kDeletePath, {TestAnswer::withStatus(200, "{}")});
    auto controller = newController();
    QSignalSpy changed(controller.get(), &MyZubbController::unreadCountChanged);
    controller->requestUnreadCountMyZubb();
    // The 5 must have arrived before the delete, or the later 0 would be no change and emit
    // nothing.
    QVERIFY(QTest::qWaitFor([&] { return controller->unreadCount() == 5; }, 10000));

    // The test asks for the count just once; the second count request comes from the controller
    // after the delete.
    controller->requestDeleteNotificationMyZubb(1700000000123);
    QVERIFY(QTest::qWaitFor([&] { return m_service.requestCount(kCountPath) == 2; }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return controller->unreadCount() == 0; }, 10000));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().toULongLong(), 0ULL);
}

void TestMyZubbController::markAsViewed()
{
    m_service.script("POST", kSearchPath, {pageAnswer({notification(300, "NEW")})});
    auto controller = newController();
    QSignalSpy changed(controller.get(), &MyZubbController::unreadCountChanged);
    QSignalSpy received(controller.get(), &MyZubbController::myZubbRequestReceived);

    controller->requestMarkAsViewed();
    // The badge is emptied at once, before the service answers. The signal comes although the
    // count was 0 already, unlike for a fetched 0 in unreadCount().
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toULongLong(), 0ULL);
    QVERIFY(received.wait(10000));

    const QJsonObject body = bodyOf(m_service.requests(kSearchPath).first());
    // The page size is the known unread count, 0 here and 2 in lastViewedRules().
    QCOMPARE(body.value("pageSize").toInt(), 0);
    QCOMPARE(body.value("pageNumber").toInt(), 0);
    QCOMPARE(body.value("status").toString(), QStringLiteral("NEW"));
    QVERIFY(!body.contains("skipMarkViewed"));
    QCOMPARE(body.value("groupNames").toArray().size(), 4);
    QCOMPARE(body.value("typeNames").toArray().size(), 5);
    // The notification is still NEW in the answer, yet its time counts because the page answers a
    // mark request.
    QCOMPARE(controller->lastViewed(), qint64(300));
}

// Without an account none of the four calls reaches the service. Marking still signals a 0, so the
// badge is cleared even then.
void TestMyZubbController::markAsViewedWithoutAccount()
{
    MyZubbController controller(m_session.get());
    QSignalSpy changed(&controller, &MyZubbController::unreadCountChanged);
    QSignalSpy sent(&controller, &MyZubbController::myZubbRequestSent);

    controller.requestMarkAsViewed();
    controller.requestRecentNotificationMyZubb(20, 0, 15, 124);
    controller.requestUnreadCountMyZubb();
    controller.requestDeleteNotificationMyZubb(1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toULongLong(), 0ULL);
    // A request that must not happen has no signal to wait for, so the event loop gets a short
    // time in which a stray one would show.
    QTest::qWait(100);
    QVERIFY(sent.isEmpty());
    QVERIFY(m_service.requests().isEmpty());
}

void TestMyZubbController::lastViewedRules()
{
    m_service.script("POST", kSearchPath,
                     {pageAnswer({notification(400, "NEW"), notification(100, "VIEWED"), notification(250, "VIEWED")}),
                      pageAnswer({notification(500, "NEW"), notification(50, "VIEWED")})});
    m_service.script("POST", kCountPath, {countAnswer(2), countAnswer(0)});
    auto controller = newController();

    controller->requestRecentNotificationMyZubb(20, 0, 15, 124);
    QVERIFY(waitForPage(*controller));
    // A plain fetch takes the newest time among the viewed ones: 400 is NEW and passed over, and
    // the larger of 100 and 250 remains.
    QCOMPARE(controller->lastViewed(), qint64(250));

    QSignalSpy changed(controller.get(), &MyZubbController::unreadCountChanged);
    controller->requestUnreadCountMyZubb();
    QVERIFY(changed.wait(10000));
    // The last viewed time becomes the lower limit of the count.
    QCOMPARE(bodyOf(m_service.requests(kCountPath).first()).value("newerThan").toDouble(), 250.0);

    // The mark request asks for the two new ones; whatever their status, they now count as viewed.
    controller->requestMarkAsViewed();
    QVERIFY(waitForPage(*controller));
    QCOMPARE(bodyOf(m_service.requests(kSearchPath).last()).value("pageSize").toInt(), 2);
    QCOMPARE(controller->lastViewed(), qint64(500));
    QCOMPARE(controller->unreadCount(), 0ULL);
}

void TestMyZubbController::accountSwitch()
{
    m_service.script("POST", kCountPath, {countAnswer(7)});
    MyZubbController controller(m_session.get());
    QSignalSpy changed(&controller, &MyZubbController::unreadCountChanged);

    controller.setAccountId(kAccountId);
    QVERIFY(changed.isEmpty());
    controller.requestUnreadCountMyZubb();
    QVERIFY(changed.wait(10000));
    QCOMPARE(controller.unreadCount(), 7ULL);

    // Setting the same account again must keep the 7 and emit nothing.
    controller.setAccountId(kAccountId);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller.unreadCount(), 7ULL);

    // The 7 belongs to the previous account, so it drops to 0 within the call.
    controller.setAccountId(QStringLiteral("815"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().toULongLong(), 0ULL);
    QCOMPARE(controller.unreadCount(), 0ULL);
    QCOMPARE(controller.accountId(), QStringLiteral("815"));

    // clear() signals although the count is 0 already, and leaves the account id empty.
    controller.clear();
    QCOMPARE(changed.count(), 3);
    QCOMPARE(controller.accountId(), QString());
}

// Three requests fail but just two failures are signalled; the test counts them and does not tell
// which request stayed silent.
void TestMyZubbController::failures()
{
    m_service.script("POST", kSearchPath, {TestAnswer::withStatus(500)});
    m_service.script("POST", kCountPath, {TestAnswer::withStatus(500)});
    m_service.script("DELETE", kDeletePath, {TestAnswer::withStatus(500)});
    auto controller = newController();
    QSignalSpy failed(controller.get(), &MyZubbController::myZubbRequestFailed);

    controller->requestRecentNotificationMyZubb(20, 0, 15, 124);
    controller->requestUnreadCountMyZubb();
    controller->requestDeleteNotificationMyZubb(1700000000123);
    QVERIFY(QTest::qWaitFor([&] { return failed.count() == 2; }, 15000));
    // A third signal could still follow while a request is open, so wait for all of them to finish
    // and count again.
    QVERIFY(QTest::qWaitFor([&] { return m_session->findChildren<AbstractHttpRequest*>().isEmpty(); }, 15000));
    QCOMPARE(failed.count(), 2);
    QVERIFY(m_service.requestCount(kDeletePath) >= 1);
}

NUVV_TEST_GUILESS_MAIN(TestMyZubbController)

#include "tst_myzubbcontroller.moc"

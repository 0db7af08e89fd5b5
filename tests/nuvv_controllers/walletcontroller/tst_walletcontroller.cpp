/*
 * Runs a WalletController against a scripted HTTP service and checks which signals it sends, in
 * what order, which values it then holds and which requests went out. One service serves the whole
 * run, while init() makes a new session for each test function and cleanup() drops it. A test
 * scripts its answers first, then builds a wallet on that session and usually attaches a SignalLog
 * before it triggers requests. Replies arrive through the event loop, so the tests wait for the
 * log to grow, or for a fixed time where nothing may arrive, before they compare.
 */
#include "walletcontroller.h"

#include "logcapture.h"
#include "support/network/signedinsession.h"
#include "testmain.h"
#include "testservice.h"
#include "util/timing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QByteArray kToken("wallet-token");
const QString kAccountId = QStringLiteral("4711");
const QString kBalancePath = QStringLiteral("/v1/wallet/accounts/4711/balance");
const QString kEarningsPath = QStringLiteral("/v1/wallet/accounts/4711/earnings/balance");
const QString kHistoryPath = QStringLiteral("/v1/wallet/accounts/4711/earnings/search");
const QString kEarningsDeltaPath = QStringLiteral("/v1/wallet/accounts/4711/earnings/delta");
const QString kNetworkPath = QStringLiteral("/v3/network/size");
const QString kNetworkDeltaPath = QStringLiteral("/v3/network/delta");

// The amount goes in as JSON text, not as a number, and unescaped. That lets a caller pass
// unreadable amounts such as "plenty", but a quote inside it would break the JSON.
TestAnswer balanceAnswer(const char* amount)
{
    return TestAnswer::withStatus(200, QByteArray("{\"walletBalance\": \"") + amount + "\"}");
}

// The wallet's signals in arrival order, balance changes with their amount.
class SignalLog : public QObject
{
public:
    // Only signals sent after this point are recorded, so a log must exist before the first
    // request. Using the log as context object ends the connections when it is destroyed.
    explicit SignalLog(WalletController* wallet)
    {
        connect(wallet, &WalletController::balanceReceived, this, [this] { entries << "balance"; });
        connect(wallet, &WalletController::balanceChanged, this,
                [this](double delta) { entries << QStringLiteral("changed %1").arg(delta); });
        connect(wallet, &WalletController::earningsBalanceReceived, this, [this] { entries << "earnings"; });
        connect(wallet, &WalletController::earningsHistoryUpdate, this, [this] { entries << "historyUpdate"; });
        connect(wallet, &WalletController::networkSizeReceived, this, [this] { entries << "network"; });
        connect(wallet, &WalletController::earningsHistoryPageReceived, this, [this] { entries << "page"; });
        connect(wallet, &WalletController::earningsHistoryRequestFailed, this, [this] { entries << "pageFailed"; });
        connect(wallet, &WalletController::earningsHistoryRequestSent, this, [this] { entries << "pageSent"; });
        connect(wallet, &WalletController::earningsDeltaReset, this, [this] { entries << "earningsDeltaReset"; });
        connect(wallet, &WalletController::networkDeltaReset, this, [this] { entries << "networkDeltaReset"; });
        connect(wallet, &WalletController::cleared, this, [this] { entries << "cleared"; });
    }

    QStringList entries;
};

} // namespace

class TestWalletController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void balanceChangesAfterTheFirstReply();
    void unreadableBalanceIsNoChange();
    void earningsDelta_data();
    void earningsDelta();
    void networkSizeAndDeltaResets();
    void updatesInOrder();
    void emptyAccountIdSendsNothing();
    void failedHistoryPage();
    void updateIntervalWhileConnected();
    void updateIntervalBeforeConnected();
    void timerRefreshesEarningsAndNetworkOnly();
    void notificationsWaitForARunningTimer();

private:
    std::unique_ptr<WalletController> newWallet(const QString& accountId = kAccountId);
    // Waits until the log holds `count` signals.
    bool waitForSignals(SignalLog& log, int count);

    TestService m_service;
    // Wallets get this as a raw pointer. They are locals of the test functions, so they are gone
    // before cleanup() deletes the session.
    std::unique_ptr<SessionManager> m_session;
};

void TestWalletController::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, since none of them can work
    // without the service.
    QVERIFY(startServiceForRequests(m_service));
    // Stays in force for the whole run, as several tests search the captured log messages.
    QLoggingCategory::setFilterRules(QStringLiteral("network.debug=true"));
}

void TestWalletController::init()
{
    // A null session fails init(), and Qt Test then leaves out the test function instead of
    // letting it hand the null pointer to a wallet.
    m_session = NuvvTest::signedInSession(m_service, kToken);
    QVERIFY(m_session);
}

void TestWalletController::cleanup()
{
    m_session.reset();
}

std::unique_ptr<WalletController> TestWalletController::newWallet(const QString& accountId)
{
    auto wallet = std::make_unique<WalletController>(m_session.get());
    wallet->setAccountId(accountId);
    return wallet;
}

bool TestWalletController::waitForSignals(SignalLog& log, int count)
{
    // Runs the event loop until the count is reached, or gives false after 10 seconds. The check
    // is for at least `count` signals, so a surplus one ends the wait too and shows up when the
    // test compares the entries.
    return QTest::qWaitFor([&] { return log.entries.size() >= count; }, 10000);
}

void TestWalletController::balanceChangesAfterTheFirstReply()
{
    m_service.script("GET", kBalancePath, {balanceAnswer("10"), balanceAnswer("12.5"), balanceAnswer("12.5")});
    auto wallet = newWallet();
    SignalLog log(wallet.get());

    // With no earlier balance to compare with, the first reply gives only "balance" and no change.
    wallet->requestBalance();
    QVERIFY(waitForSignals(log, 1));
    wallet->requestBalance();
    // Going from 10 to 12.5 adds two entries, "balance" and then "changed 2.5", which makes three.
    // The equal third reply adds just one more.
    QVERIFY(waitForSignals(log, 3));
    wallet->requestBalance();
    QVERIFY(waitForSignals(log, 4));
    QCOMPARE(log.entries, QStringList({"balance", "balance", "changed 2.5", "balance"}));
    QCOMPARE(wallet->balance(), 12.5);

    // clear() drops the account ID along with the balance, and without an ID no request goes out,
    // so the ID is set again below. The next reply counts as a first one: had -1 been taken as a
    // real balance, a change would be logged after "balance".
    wallet->clear();
    QCOMPARE(wallet->balance(), -1.0);
    QCOMPARE(wallet->accountId(), QString());
    wallet->setAccountId(kAccountId);
    wallet->requestBalance();
    QVERIFY(waitForSignals(log, 6));
    QCOMPARE(log.entries.mid(4), QStringList({"cleared", "balance"}));
    // One for each requestBalance() call, so neither clear() nor setAccountId() fetches the
    // balance by itself.
    QCOMPARE(m_service.requestCount(kBalancePath), 4);
}

void TestWalletController::unreadableBalanceIsNoChange()
{
    // "plenty" turns the balance into -1, which stands for unknown. Neither the step from 10 to -1
    // nor the one from -1 to 12.5 may be told as a change of -11 or 13.5.
    m_service.script("GET", kBalancePath, {balanceAnswer("10"), balanceAnswer("plenty"), balanceAnswer("12.5")});
    auto wallet = newWallet();
    SignalLog log(wallet.get());

    for (int replies = 1; replies <= 3; ++replies) {
        wallet->requestBalance();
        // Each reply is expected to give exactly one signal, so the reply number is also the log
        // size to wait for. An unreadable balance is still announced.
        QVERIFY(waitForSignals(log, replies));
        if (replies == 2)
            QCOMPARE(wallet->balance(), -1.0);
    }
    QCOMPARE(log.entries, QStringList({"balance", "balance", "balance"}));
    QCOMPARE(wallet->balance(), 12.5);
}

void TestWalletController::earningsDelta_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<double>("delta");
    QTest::addColumn<QStringList>("signalNames");

    // Only a readable delta of zero keeps the history as it is. Any other outcome, a missing delta
    // included, also asks for a history update.
    const QStringList quiet{"earnings"};
    const QStringList update{"earnings", "historyUpdate"};
    QTest::newRow("no change") << QByteArray("{\"balance\": \"5\", \"onHoldBalance\": \"1\", \"delta\": \"0\"}")
                               << 0.0 << quiet;
    QTest::newRow("new earnings") << QByteArray("{\"balance\": \"5\", \"onHoldBalance\": \"1\", \"delta\": \"3\"}")
                                  << 3.0 << update;
    QTest::newRow("no delta") << QByteArray("{\"balance\": \"5\", \"onHoldBalance\": \"1\"}") << -1.0 << update;
    // The amounts are read from JSON texts only. Plain numbers count as unreadable, so even the 0
    // given as delta becomes -1 and leads to an update.
    QTest::newRow("numbers, not texts") << QByteArray("{\"balance\": 5, \"onHoldBalance\": 1, \"delta\": 0}") << -1.0
                                        << update;
}

void TestWalletController::earningsDelta()
{
    QFETCH(QByteArray, reply);
    m_service.script("GET", kEarningsPath, {TestAnswer::withStatus(200, reply)});
    auto wallet = newWallet();
    SignalLog log(wallet.get());

    wallet->updateEarningsBalance();
    // Waits for "earnings" alone. The comparison below relies on "historyUpdate" coming along with
    // it, without a further wait.
    QVERIFY(waitForSignals(log, 1));
    QTEST(log.entries, "signalNames");
    QTEST(wallet->earningsDelta(), "delta");
    // Only the row with plain numbers contains an unquoted 5 after "balance", and there both
    // amounts must be -1.
    const bool textual = !reply.contains("\"balance\": 5");
    QCOMPARE(wallet->earningsBalance(), textual ? 5.0 : -1.0);
    QCOMPARE(wallet->onHoldEarningsBalance(), textual ? 1.0 : -1.0);
}

void TestWalletController::networkSizeAndDeltaResets()
{
    // Unlike the earnings amounts, the network size and its delta are read from JSON numbers.
    m_service.script("GET", kNetworkPath, {TestAnswer::withStatus(200, "{\"totalNumber\": 37, \"delta\": 4}")});
    m_service.script("DELETE", kEarningsDeltaPath, {TestAnswer::withStatus(200).header("ETag", "\"e1\"")});
    m_service.script("DELETE", kNetworkDeltaPath, {TestAnswer::withStatus(200).header("ETag", "\"n1\"")});
    auto wallet = newWallet();
    SignalLog log(wallet.get());
    // Opened before the requests, so that the messages about both ETags are caught.
    NuvvTest::LogCapture capture;

    wallet->updateNetworkSize();
    QVERIFY(waitForSignals(log, 1));
    QCOMPARE(wallet->networkSize(), 37);
    QCOMPARE(wallet->networkDelta(), 4);
    wallet->requestResetEarningsDelta();
    QVERIFY(waitForSignals(log, 2));
    wallet->requestResetNetworkDelta();
    QVERIFY(waitForSignals(log, 3));
    QCOMPARE(log.entries, QStringList({"network", "earningsDeltaReset", "networkDeltaReset"}));
    // The quotes belong to the ETag value itself. The log text puts the value in quotes again and
    // escapes the inner ones, so the searched text ends in "\"e1\"".
    QVERIFY(capture.messages().filter("ResetEarningsDeltaRequest received \"\\\"e1\\\"\"").size() == 1);
    QVERIFY(capture.messages().filter("ResetNetworkDeltaRequest received \"\\\"n1\\\"\"").size() == 1);
}

void TestWalletController::updatesInOrder()
{
    m_service.script("GET", kBalancePath, {balanceAnswer("1")});
    // A delta of zero avoids an extra "historyUpdate" entry, which would upset the count of five
    // below.
    m_service.script("GET", kEarningsPath, {TestAnswer::withStatus(200, "{\"delta\": \"0\"}")});
    m_service.script("POST", kHistoryPath,
                     {TestAnswer::withStatus(200, "{\"pageNumber\": \"0\", \"pageSize\": \"200\", \"totalPagesNr\": \"1\","
                                                  " \"earnings\": [{\"id\": \"e1\", \"amount\": 2.5}]}")});
    m_service.script("GET", kNetworkPath, {TestAnswer::withStatus(200, "{\"totalNumber\": 3}")});
    auto wallet = newWallet();
    SignalLog log(wallet.get());

    wallet->requestUpdates();
    // The history request is announced within requestUpdates() itself, before the event loop can
    // deliver a reply.
    QCOMPARE(log.entries, QStringList({"pageSent"}));
    // Five entries are "pageSent" and one signal for each of the four replies.
    QVERIFY(waitForSignals(log, 5));

    QStringList paths;
    for (const LoggedRequest& request : m_service.requests())
        paths << request.path;
    // The order in which the requests reach the service isn't part of the check, so the paths are
    // sorted. The expected list has to be in sorted order too.
    paths.sort();
    QCOMPARE(paths, QStringList({kBalancePath, kEarningsPath, kHistoryPath, kNetworkPath}));
    const QJsonObject body = QJsonDocument::fromJson(m_service.requests(kHistoryPath).first().body).object();
    // Page number and size travel as texts: toString() would give an empty string for a JSON
    // number. The automatic request asks for page -1, while the scripted reply calls its page 0.
    QCOMPARE(body.value("pageNumber").toString(), QStringLiteral("-1"));
    QCOMPARE(body.value("pageSize").toString(), QStringLiteral("200"));
    QCOMPARE(wallet->earningsHistory().earnings().size(), 1);
    // The scripted reply has no delta, which reads as -1 and not as 0.
    QCOMPARE(wallet->networkDelta(), -1);
}

void TestWalletController::emptyAccountIdSendsNothing()
{
    auto wallet = newWallet(QString());
    SignalLog log(wallet.get());
    // A connected session and an interval are what makes the timer run in other tests, so the
    // timer's path is tried here as well.
    m_session->setSessionState(SessionManager::Connected);
    wallet->setUpdateInterval(1);

    wallet->requestUpdates();
    wallet->requestBalance();
    wallet->updateEarningsBalance();
    wallet->requestEarningsHistory(2, 10);
    wallet->updateNetworkSize();
    wallet->requestResetEarningsDelta();
    wallet->requestResetNetworkDelta();
    // Sends the timer's signal by name, so the test need not wait for a minute to pass. The cast
    // is needed because updateTimer() hands out a const pointer.
    QMetaObject::invokeMethod(const_cast<QTimer*>(wallet->updateTimer()), "timeout");
    // There is no signal to wait for when nothing should happen. The pause gives a wrongly sent
    // request time to reach the service; an immediate check would miss it.
    QTest::qWait(100);

    QVERIFY(log.entries.isEmpty());
    QVERIFY(m_service.requests().isEmpty());
}

void TestWalletController::failedHistoryPage()
{
    // The answers are used in order: page 0 succeeds, then page 1 gets the error.
    m_service.script("POST", kHistoryPath,
                     {TestAnswer::withStatus(200, "{\"pageNumber\": \"0\", \"pageSize\": \"200\", \"totalPagesNr\": \"2\","
                                                  " \"earnings\": [{\"id\": \"e1\"}]}"),
                      TestAnswer::withStatus(500, "{\"error\": \"down\"}")});
    auto wallet = newWallet();
    SignalLog log(wallet.get());

    wallet->requestEarningsHistory(0, 200);
    QVERIFY(waitForSignals(log, 2));
    // Starts after the good page, so the count below covers the failing request only.
    NuvvTest::LogCapture capture;
    wallet->requestEarningsHistory(1, 200);
    QVERIFY(waitForSignals(log, 4));

    QCOMPARE(log.entries, QStringList({"pageSent", "page", "pageSent", "pageFailed"}));
    // A failed request leaves the page loaded before it in place, with its one entry.
    QCOMPARE(wallet->earningsHistory().pageNumber(), 0);
    QCOMPARE(wallet->earningsHistory().earnings().size(), 1);
    QCOMPARE(capture.messages().filter("EarningsHistoryRequest retrieval failed").size(), 1);
}

void TestWalletController::updateIntervalWhileConnected()
{
    m_session->setSessionState(SessionManager::Connected);
    auto wallet = newWallet();
    const QTimer* timer = wallet->updateTimer();
    NuvvTest::LogCapture capture;

    wallet->setUpdateInterval(30);
    QVERIFY(timer->isActive());
    // The interval is given in minutes: 30 * 60000 is 1800000 milliseconds, which then goes
    // through Timing::scaled().
    QCOMPARE(timer->interval(), Timing::scaled(1800000));
    QVERIFY(!timer->isSingleShot());

    wallet->setUpdateInterval(30);
    QVERIFY(timer->isActive());
    // Setting the same interval again does nothing, hence one message for two calls.
    QCOMPARE(capture.messages().filter("timeout set to").size(), 1);

    wallet->setUpdateInterval(0);
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->interval(), 0);

    // Far beyond what a timer holds: the longest interval it can.
    wallet->setUpdateInterval(10000000000LL);
    // A QTimer interval is an int of milliseconds, at most 2147483647. That holds 35791 whole
    // minutes, or 2147460000 milliseconds; one more minute would overflow.
    QCOMPARE(timer->interval(), Timing::scaled(35791 * 60000));
    QVERIFY(timer->isActive());

    m_session->setSessionState(SessionManager::LoggedOut);
    QVERIFY(!timer->isActive());
}

void TestWalletController::updateIntervalBeforeConnected()
{
    m_session->setSessionState(SessionManager::CheckingReachability);
    auto wallet = newWallet();
    const QTimer* timer = wallet->updateTimer();

    wallet->setUpdateInterval(30);
    // The interval is stored at once, but the timer starts only when the session becomes
    // connected.
    QCOMPARE(timer->interval(), Timing::scaled(1800000));
    QVERIFY(!timer->isActive());

    m_session->setSessionState(SessionManager::Connected);
    QVERIFY(timer->isActive());
    m_session->setSessionState(SessionManager::ReconnectingToJabber);
    QVERIFY(!timer->isActive());
    // Reconnecting must not start a timer whose interval is zero, because such a QTimer fires on
    // every pass of the event loop.
    wallet->setUpdateInterval(0);
    m_session->setSessionState(SessionManager::Connected);
    QVERIFY(!timer->isActive());
}

void TestWalletController::timerRefreshesEarningsAndNetworkOnly()
{
    m_service.script("GET", kEarningsPath, {TestAnswer::withStatus(200, "{\"delta\": \"0\"}")});
    m_service.script("GET", kNetworkPath, {TestAnswer::withStatus(200, "{\"totalNumber\": 3}")});
    m_session->setSessionState(SessionManager::Connected);
    auto wallet = newWallet();
    SignalLog log(wallet.get());

    wallet->setUpdateInterval(1);
    QMetaObject::invokeMethod(const_cast<QTimer*>(wallet->updateTimer()), "timeout");
    QVERIFY(waitForSignals(log, 2));
    // Stops the timer before the requests are looked at, so that no later tick can add to them.
    wallet->setUpdateInterval(0);

    QStringList paths;
    for (const LoggedRequest& request : m_service.requests())
        paths << request.path;
    paths.sort();
    // The balance and history paths are absent: a tick refreshes less than requestUpdates() does.
    QCOMPARE(paths, QStringList({kEarningsPath, kNetworkPath}));
}

void TestWalletController::notificationsWaitForARunningTimer()
{
    m_session->setSessionState(SessionManager::Connected);
    auto wallet = newWallet();
    wallet->setUpdateInterval(30);

    // While the timer runs, these two calls send nothing themselves. In earningsDelta() and
    // networkSizeAndDeltaResets(), where no interval is set, the same calls send their request.
    wallet->updateEarningsBalance();
    wallet->updateNetworkSize();
    QTest::qWait(100);
    QVERIFY(m_service.requests().isEmpty());
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here,
// after the definition it refers to.
NUVV_TEST_GUILESS_MAIN(TestWalletController)

#include "tst_walletcontroller.moc"

/*
 * Takes SessionManager from no network to a reachable service, with network reports and DNS
 * look-ups faked and the ping answered by a test service. A check looks up a domain, primary or
 * fallback, and then pings until a 204 arrives, while the state goes from NotReachable through
 * CheckingReachability to Reachable. Each test gets a new session from init(), scripts the fakes
 * before starting the check, and then compares the look-ups, aborts, logged pings and recorded
 * states. Environment variables set in initTestCase() point the sessions at the test service and
 * shorten their timers.
 */
#include "breakpad.h"
#include "sessionmanager.h"
#include "support/network/sessionfakes.h"
#include "testmain.h"
#include "testservice.h"
#include "util/servicehosts.h"
#include "util/timing.h"

#include <QNetworkAccessManager>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;
using State = SessionManager::SessionState;

namespace {

// The spelling is part of the path: answers are scripted and pings counted under exactly this
// text.
const QString pingPath = QStringLiteral("/conectivitiycheck");
const QString primary = QLatin1String(ServiceHosts::primaryDomain);
const QString fallback = QLatin1String(ServiceHosts::fallbackDomain);
// Long timers run twenty times faster here.
constexpr int timeScale = 20;

// Takes the first argument of each recorded signal, in the order of emission, so a repeated or
// extra state shows up in the comparison.
QList<State> states(const QSignalSpy& spy)
{
    QList<State> list;
    for (const QList<QVariant>& arguments : spy)
        list << arguments.first().value<State>();
    return list;
}

} // namespace

class TestSessionDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void monitoringOnAConnectedMachineReachesTheService();
    void secondReportRestartsTheRunningCheck();
    void silentPrimaryGivesWayToTheFallback();
    void failedLookupsAlternateBetweenTheDomains();
    void lostNetworkStopsEverything();
    void pingGoesOnUntil204_data();
    void pingGoesOnUntil204();
    void samePortalIsReportedOnce();
    void proxiesAreTriedInTurn();
    void newProxyIsCheckedWithoutLookup();
    void networkManagerWaitsForTheFirstRequest();
    void answerNeedsNoWorkerThread();

private:
    void newSession();
    // Waits for the state, within the time a few retries take.
    bool waitForState(State state);

    TestService m_service;
    Breakpad m_breakpad;
    std::unique_ptr<SessionManager> m_session;
    // Created by newSession() and handed to the session, not deleted here. Both fakes are replaced
    // with every new session, so no pointer to them may be kept across tests.
    FakeReachability* m_reachability = nullptr;
    FakeDnsResolver* m_resolver = nullptr;
    // Declared after the session it watches, so it is destroyed first.
    std::unique_ptr<QSignalSpy> m_states;
};

void TestSessionDiscovery::initTestCase()
{
    // Known before the first state spy records one.
    qRegisterMetaType<SessionManager::SessionState>();
    QVERIFY(m_service.start());
    // Read only after start(), and set before init() makes the first session, so that every
    // session here runs with both variables.
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    qputenv("ZUBB_TIME_SCALE", QByteArray::number(timeScale));
}

void TestSessionDiscovery::init()
{
    m_service.clearLog();
    // The default for every test; the one answer also serves repeated pings. A test that scripts
    // this path again replaces it, otherwise the portals in samePortalIsReportedOnce() would never
    // be seen.
    m_service.script("GET", pingPath, {TestAnswer::withStatus(204)});
    newSession();
}

void TestSessionDiscovery::cleanup()
{
    m_states.reset();
    m_session.reset();
    // Comes last, when the session is gone, so an answer held back by a stalled row can no longer
    // affect it.
    m_service.releaseStalled();
}

void TestSessionDiscovery::newSession()
{
    m_session = std::make_unique<SessionManager>(BackendServerEnvironment::LiveBackend, QStringLiteral("agent"));
    m_reachability = new FakeReachability;
    m_session->setReachability(m_reachability);
    m_resolver = new FakeDnsResolver;
    m_session->setDnsResolver(m_resolver);
    // The spy starts after the fakes are in place, so the recorded list begins with what the test
    // itself sets off.
    m_states = std::make_unique<QSignalSpy>(m_session.get(), &SessionManager::sessionStateChanged);
}

bool TestSessionDiscovery::waitForState(State state)
{
    // Runs the event loop for up to ten real seconds. It returns at once if the state already
    // holds, so a test expecting a second check must first see the state leave Reachable.
    return QTest::qWaitFor([this, state] { return m_session->sessionState() == state; }, 10000);
}

void TestSessionDiscovery::monitoringOnAConnectedMachineReachesTheService()
{
    QCOMPARE(m_session->sessionState(), SessionManager::NotReachable);
    m_session->startConnectionMonitoring();
    QVERIFY(waitForState(SessionManager::Reachable));

    QCOMPARE(states(*m_states), (QList<State>{SessionManager::CheckingReachability, SessionManager::Reachable}));
    QCOMPARE(m_resolver->lookups(), QStringList{primary});
    QCOMPARE(m_service.requestCount(pingPath), 1);
    QCOMPARE(m_session->backendServerEnvironment()->domain(), primary);
    // The test never touches m_breakpad, so its address must follow the domain the session settled
    // on by itself.
    QCOMPARE(m_breakpad.webBaseUrl(), m_session->backendServerEnvironment()->site());
}

void TestSessionDiscovery::secondReportRestartsTheRunningCheck()
{
    // The first look-up hangs and the second succeeds. Without a restart the hanging one would
    // time out and the fallback would be asked instead.
    m_resolver->script(primary, {FakeDnsResolver::Silent, FakeDnsResolver::Found});
    m_session->startConnectionMonitoring();
    QCOMPARE(m_resolver->lookups(), QStringList{primary});

    m_reachability->setReachable(true);
    // Compared without running the event loop: the abort and the new look-up must happen within
    // the report itself.
    QCOMPARE(m_resolver->aborts(), QStringList{primary});
    QCOMPARE(m_resolver->lookups(), (QStringList{primary, primary}));
    QVERIFY(waitForState(SessionManager::Reachable));
}

void TestSessionDiscovery::silentPrimaryGivesWayToTheFallback()
{
    // A silent look-up ends only by the session's time-out, which must abort it before the
    // fallback is asked.
    m_resolver->script(primary, {FakeDnsResolver::Silent});
    m_session->startConnectionMonitoring();
    QVERIFY(waitForState(SessionManager::Reachable));

    QCOMPARE(m_resolver->lookups(), (QStringList{primary, fallback}));
    QCOMPARE(m_resolver->aborts(), QStringList{primary});
    QCOMPARE(m_session->backendServerEnvironment()->domain(), fallback);
    // The change of domain stays within one check and adds no state of its own.
    QCOMPARE(states(*m_states), (QList<State>{SessionManager::CheckingReachability, SessionManager::Reachable}));
}

void TestSessionDiscovery::failedLookupsAlternateBetweenTheDomains()
{
    m_resolver->script(primary, {FakeDnsResolver::Fails, FakeDnsResolver::Silent, FakeDnsResolver::Found});
    // The last scripted result repeats, so this single failure answers both look-ups of the
    // fallback.
    m_resolver->script(fallback, {FakeDnsResolver::Fails});
    m_session->startConnectionMonitoring();
    QVERIFY(waitForState(SessionManager::Reachable));

    // Primary fails: the fallback after a delay; it fails too: a new check; the primary
    // stays silent: the fallback fails again; the next check finds the primary.
    QCOMPARE(m_resolver->lookups(), (QStringList{primary, fallback, primary, fallback, primary}));
    QCOMPARE(m_session->backendServerEnvironment()->domain(), primary);
}

void TestSessionDiscovery::lostNetworkStopsEverything()
{
    // The failure makes the session plan a retry, which the lost network then has to cancel.
    m_resolver->script(primary, {FakeDnsResolver::Fails});
    m_session->startConnectionMonitoring();
    QTRY_COMPARE_WITH_TIMEOUT(m_resolver->lookups().size(), 1, 5000);

    m_reachability->setReachable(false);
    QCOMPARE(m_session->sessionState(), SessionManager::NotReachable);
    // A second report of the same loss must add no further state.
    m_reachability->setReachable(false);
    QCOMPARE(states(*m_states), (QList<State>{SessionManager::CheckingReachability, SessionManager::NotReachable}));

    // The retry that the failed look-up had planned is dropped with it.
    QTest::qWait(Timing::scaled(16000) * 2);
    // A surviving retry would have added the fallback to this list during the wait.
    QCOMPARE(m_resolver->lookups(), QStringList{primary});
    QCOMPARE(m_service.requestCount(pingPath), 0);
}

void TestSessionDiscovery::pingGoesOnUntil204_data()
{
    QTest::addColumn<int>("firstStatus");
    // A page that answers in the service's place is a portal, not a service away.
    QTest::addColumn<bool>("unanswered");
    // The first answer is held back past the ping's time-out.
    QTest::addColumn<bool>("stalled");
    QTest::newRow("200") << 200 << false << false;
    QTest::newRow("500") << 500 << true << false;
    QTest::newRow("404") << 404 << true << false;
    // The held-back answer is itself a 204, so only the time-out can make this ping count as
    // unanswered.
    QTest::newRow("no answer in time") << 204 << true << true;
}

void TestSessionDiscovery::pingGoesOnUntil204()
{
    QFETCH(int, firstStatus);
    QFETCH(bool, unanswered);
    QFETCH(bool, stalled);
    TestAnswer first = TestAnswer::withStatus(firstStatus);
    first.stall = stalled;
    m_service.script("GET", pingPath, {first, TestAnswer::withStatus(204)});
    QSignalSpy redirected(m_session.get(), &SessionManager::redirected);
    QSignalSpy serviceUnanswered(m_session.get(), &SessionManager::serviceUnanswered);
    m_session->startConnectionMonitoring();
    QVERIFY(waitForState(SessionManager::Reachable));
    // The first answer must not end the check; it takes the 204 of a later ping.
    QVERIFY(m_service.requestCount(pingPath) >= 2);
    QCOMPARE(redirected.count(), 0);
    QCOMPARE(serviceUnanswered.count(), unanswered ? 1 : 0);
}

void TestSessionDiscovery::samePortalIsReportedOnce()
{
    const QByteArray portal = "http://portal.example/login";
    m_service.script("GET", pingPath,
                     {TestAnswer::withStatus(302).header("Location", portal),
                      TestAnswer::withStatus(302).header("Location", portal), TestAnswer::withStatus(204)});
    QSignalSpy redirected(m_session.get(), &SessionManager::redirected);
    m_session->startConnectionMonitoring();
    QVERIFY(waitForState(SessionManager::Reachable));
    // Both redirects are pinged past, yet only the first is reported, since the second names the
    // same address.
    QCOMPARE(m_service.requestCount(pingPath), 3);
    QCOMPARE(redirected.count(), 1);
    QCOMPARE(redirected.first().first().toUrl(), QUrl(QString::fromLatin1(portal)));
}

void TestSessionDiscovery::proxiesAreTriedInTurn()
{
    // Nothing listens on the proxy's port.
    const QNetworkProxy configured(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1, QStringLiteral("user"),
                                   QStringLiteral("pass"));
    m_session->setProxy(configured);
    // Setting a proxy before monitoring has begun must not start a check.
    QCOMPARE(m_session->sessionState(), SessionManager::NotReachable);

    // A new system list starts with a direct connection, then takes the system proxy,
    // which keeps the credentials the user gave for it.
    m_reachability->setSystemProxies({QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1)});
    // startConnectionMonitoring() is never called here, so this signal alone has to start the
    // check. The list is set beforehand, so that it is in place when the signal arrives.
    emit m_reachability->proxySettingsChanged();
    QVERIFY(waitForState(SessionManager::Reachable));
    QCOMPARE(m_session->networkAccessManager()->proxy().type(), QNetworkProxy::NoProxy);

    emit m_reachability->ipAddressChanged();
    // Only the proxy is awaited, not Reachable, because nothing answers behind port 1.
    QTRY_COMPARE_WITH_TIMEOUT(m_session->networkAccessManager()->proxy().type(), QNetworkProxy::HttpProxy, 5000);
    // The system entry came without credentials. They are taken from the configured proxy, which
    // has the same type, host and port.
    QCOMPARE(m_session->networkAccessManager()->proxy().user(), QStringLiteral("user"));
    QCOMPARE(m_session->networkAccessManager()->proxy().password(), QStringLiteral("pass"));
}

void TestSessionDiscovery::newProxyIsCheckedWithoutLookup()
{
    m_session->startConnectionMonitoring();
    QVERIFY(waitForState(SessionManager::Reachable));
    m_states->clear();

    m_session->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // Checked before any waiting, as waitForState() would otherwise return at once on the old
    // Reachable.
    QCOMPARE(m_session->sessionState(), SessionManager::CheckingReachability);
    QVERIFY(waitForState(SessionManager::Reachable));
    // Still the one look-up from the start, while the pings go from one to two: the domain is kept
    // and only the way to it is tested again.
    QCOMPARE(m_resolver->lookups(), QStringList{primary});
    QCOMPARE(m_service.requestCount(pingPath), 2);
}

void TestSessionDiscovery::networkManagerWaitsForTheFirstRequest()
{
    // Qt's manager scans its bearer plug-ins when it is made: a session that has sent
    // nothing has none yet, and the one made later starts with the configured proxy.
    const QNetworkProxy configured(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1);
    m_session->setProxy(configured);
    QVERIFY(!m_session->findChild<QNetworkAccessManager*>());
    // This call makes the manager, which must already carry the proxy set before it existed.
    QCOMPARE(m_session->networkAccessManager()->proxy(), configured);
    QCOMPARE(m_session->findChildren<QNetworkAccessManager*>().size(), 1);

    // Takes away the proxy that nothing listens on, so that the ping can get through.
    m_session->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    m_session->startConnectionMonitoring();
    QVERIFY(waitForState(SessionManager::Reachable));
    // The manager made earlier is reused for the ping and the proxy change, not replaced.
    QCOMPARE(m_session->findChildren<QNetworkAccessManager*>().size(), 1);
}

void TestSessionDiscovery::answerNeedsNoWorkerThread()
{
    // The answer brings the login form: it must not queue behind other replies being read.
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore release;
    const int workers = pool->maxThreadCount();
    // One blocked task per thread fills the pool, so any work the answer queued there would not
    // run until the release below.
    for (int i = 0; i < workers; ++i)
        pool->start([&release] { release.acquire(); });
    m_session->startConnectionMonitoring();
    // Kept in a variable because a failing QVERIFY returns at once, which would destroy the
    // semaphore while the tasks still wait on it.
    const bool reached = waitForState(SessionManager::Reachable);
    release.release(workers);
    // The tasks refer to the local semaphore, so all of them must have finished before it goes out
    // of scope.
    pool->waitForDone();
    QVERIFY(reached);
}

NUVV_TEST_GUILESS_MAIN(TestSessionDiscovery)
#include "tst_sessiondiscovery.moc"

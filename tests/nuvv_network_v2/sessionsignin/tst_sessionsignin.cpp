/*
 * Drives a SessionManager through sign-in, reconnect, token renewal, logout and shutdown against a
 * scripted local HTTP service and a simulated chat engine. The service process state and the
 * environment are set up once, while init builds a new talk, accounts controller and session for
 * each function and cleanup takes them down again. A test scripts the service's answers or the
 * engine's failures first, then starts the sign-in and waits for a session state. It then compares
 * the recorded state changes and signals, the requests the service logged, the engine calls and
 * the cache files on disk. Timers are shortened through ZUBB_TIME_SCALE, so delays that are
 * checked go through Timing::scaled.
 */
#include "accountscontroller.h"
#include "sessionmanager.h"
#include "signinanswer.h"
#include "support/network/proberequest.h"
#include "support/network/sessionfakes.h"
#include "talk/talk.h"
#include "testmain.h"
#include "testservice.h"
#include "util/apppath.h"
#include "util/servicehosts.h"
#include "util/timing.h"

#include "nuvv/sim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using NuvvTest::signInPath;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;
using State = SessionManager::SessionState;

namespace {

// Has to match, letter by letter, the path the client asks for. With another spelling the 204
// scripted in init would not answer the reachability check.
const QString pingPath = QStringLiteral("/conectivitiycheck");
// Shared by the sign-in service and the engine's accounts: an account added under another domain
// would not match the jid the tests expect after sign-in.
const QString domain = QStringLiteral("talk.zubbapp.example");
const QString password = QStringLiteral("secret");
// Long timers run twenty times faster here.
constexpr int timeScale = 20;

QString jid(const QString& user)
{
    return user + QLatin1Char('@') + domain;
}

// Gives bare file names such as "bob.db", not paths, and an empty list when the folder does not
// exist. Tests use the empty list as proof that no account's cache was opened.
QStringList cacheFiles()
{
    return QDir(Util::appPath(Util::History)).entryList({QStringLiteral("*.db")}, QDir::Files);
}

} // namespace

// The service outlives the single test function, so what a function scripts or stops must be
// undone before the next one. The sign-in script is reset in cleanup, the ping script in init, and
// a stopped service by the scope guard of the test that stopped it.
class TestSessionSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signInRunsTheWholeRoad();
    void replyConsentFlagsReachTheOwnAccount();
    void lostEngineConnectionReconnectsWithoutSignIn();
    void connectionCutAgainAndAgainIsRetriedLaterEachTime();
    void engineBackBeforeTheLookupAnswersIsConnected();
    void nameWithAtIsKnownByItsNode();
    void nextUserGetsHisOwnCache();
    void openCacheOfTheSameUserIsReused();
    void missingCredentialsStartNothing_data();
    void missingCredentialsStartNothing();
    void wrongPasswordEndsInInvalidCredentials();
    void exchangeWithoutServiceGoesOnUntilItAnswers_data();
    void exchangeWithoutServiceGoesOnUntilItAnswers();
    void credentialsTypedAgainReplaceTheWaitingExchange();
    void badSignInReplyOpensNoCache_data();
    void badSignInReplyOpensNoCache();
    void phoneNumberRefusals_data();
    void phoneNumberRefusals();
    void engineLoginFailures_data();
    void engineLoginFailures();
    void refusedRequestsShareOneTokenExchange();
    void refusedTokenExchangeSignsOut();
    void shutdownDuringSignInEndsInShutdown();

private:
    void newSession();
    void startSignIn(const QString& user, const QString& secret = password);
    bool waitForState(State state);
    QList<State> states() const;
    nuvv::ITalk* engine() const;

    TestService m_service;
    // The session keeps raw pointers to the talk and the accounts controller, so both are declared
    // before it and are destroyed after it. Changing the order of these members would leave the
    // session with dangling pointers while it is torn down.
    std::unique_ptr<talk::Talk> m_talk;
    std::unique_ptr<AccountsController> m_accounts;
    std::unique_ptr<SessionManager> m_session;
    FakeReachability* m_reachability = nullptr;
    std::unique_ptr<QSignalSpy> m_states;
};

// Runs before any session exists. The service must be started before its origin is read, since the
// URL carries the port it listens on, and both variables must be set before newSession builds the
// first session.
void TestSessionSignIn::initTestCase()
{
    nuvv::sim::recordEngineCalls(true);
    // Known before the first state spy records one.
    qRegisterMetaType<SessionManager::SessionState>();
    QVERIFY(m_service.start());
    NuvvTest::serveSignIn(m_service, domain);
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    qputenv("ZUBB_TIME_SCALE", QByteArray::number(timeScale));
}

// Bob is added again after the reset, so a test that changes his password, as
// refusedTokenExchangeSignsOut does, leaves the next one with the usual account. The log is
// cleared too, because tests compare absolute request counts.
void TestSessionSignIn::init()
{
    nuvv::sim::resetWorld();
    nuvv::sim::addAccount(jid(QStringLiteral("bob")), password);
    m_service.clearLog();
    m_service.script("GET", pingPath, {TestAnswer::withStatus(204)});
    newSession();
}

// Goes from the users to the used: the spy, the session, then the two objects the session points
// to. The empty script drops a test's own sign-in answers and brings back those of serveSignIn.
// The cache folder goes last, when no controller is left to hold a database in it.
void TestSessionSignIn::cleanup()
{
    m_states.reset();
    m_session.reset();
    m_accounts.reset();
    m_talk.reset();
    m_service.script("POST", signInPath, {});
    QDir(Util::appPath(Util::History)).removeRecursively();
}

// Leaves a session that is set up but not started. The state spy is attached before startSignIn,
// so states() begins with the first change, CheckingReachability; the initial NotReachable is not
// in the list.
void TestSessionSignIn::newSession()
{
    m_talk = std::make_unique<talk::Talk>();
    m_talk->initialize(Util::appPath(Util::ApiLogs));
    m_accounts = std::make_unique<AccountsController>();
    m_session = std::make_unique<SessionManager>(BackendServerEnvironment::LiveBackend, QStringLiteral("agent"),
                                                 m_talk.get(), m_accounts.get());
    m_reachability = new FakeReachability;
    m_session->setReachability(m_reachability);
    m_states = std::make_unique<QSignalSpy>(m_session.get(), &SessionManager::sessionStateChanged);
}

// Sets the credentials before monitoring starts, because the session goes on to sign in by itself
// once the service is found reachable. With the name or the password empty it stays in Reachable,
// which several tests use to pause before the exchange.
void TestSessionSignIn::startSignIn(const QString& user, const QString& secret)
{
    m_session->setUsername(user);
    m_session->setPassword(secret);
    m_session->startConnectionMonitoring();
}

// Polls while events are processed and returns at once if the state already holds, so clear or
// check earlier states first when the same state is expected twice. A state that is left again
// between two polls can be missed; the full order comes from states(). Gives false after ten
// seconds.
bool TestSessionSignIn::waitForState(State state)
{
    return QTest::qWaitFor([this, state] { return m_session->sessionState() == state; }, 10000);
}

// Lists the changes in the order they were emitted since the spy was created or last cleared,
// including those too short for waitForState to see.
QList<State> TestSessionSignIn::states() const
{
    QList<State> list;
    for (const QList<QVariant>& arguments : *m_states)
        list << arguments.first().value<State>();
    return list;
}

// Takes the last session the simulation lists, and null when it has none. It is asked again at
// each use rather than kept, so a test does not hold a pointer to an engine that has been
// replaced.
nuvv::ITalk* TestSessionSignIn::engine() const
{
    const QList<nuvv::ITalk*> sessions = nuvv::sim::sessions();
    return sessions.isEmpty() ? nullptr : sessions.last();
}

void TestSessionSignIn::signInRunsTheWholeRoad()
{
    QSignalSpy received(m_session.get(), &SessionManager::ownAccountReceived);
    // Stays at -1 if the signal does not come, which tells that case apart from the expected 0.
    // The lambda counts the engine logins at the moment the account arrives, so 0 proves that the
    // account is delivered before the engine is asked to log in.
    int engineLoginsBeforeAccount = -1;
    connect(m_session.get(), &SessionManager::ownAccountReceived, this, [this, &engineLoginsBeforeAccount] {
        engineLoginsBeforeAccount = nuvv::sim::engineCalls(engine(), QStringLiteral("login")).size();
    });

    QCOMPARE(m_session->sessionState(), SessionManager::NotReachable);
    startSignIn(QStringLiteral("bob"));
    QVERIFY(waitForState(SessionManager::Connected));

    QCOMPARE(states(), (QList<State>{SessionManager::CheckingReachability, SessionManager::Reachable,
                                     SessionManager::LoggingIn, SessionManager::LoggedIn, SessionManager::Connected}));
    QCOMPARE(cacheFiles(), QStringList{"bob.db"});
    QCOMPARE(m_accounts->databaseName(), QStringLiteral("bob.db"));
    QCOMPARE(received.count(), 1);
    QCOMPARE(engineLoginsBeforeAccount, 0);
    const auto account = received.first().first().value<Backend::OwnAccount>();
    QCOMPARE(account.account().username(), jid(QStringLiteral("bob")));
    QVERIFY(!account.token().isEmpty());
    QCOMPARE(m_session->authToken(), account.token());
    QCOMPARE(m_session->ownAccountId(), account.account().id());
    QVERIFY(m_talk->isLoggedIn());
    QCOMPARE(m_talk->ownJid(), jid(QStringLiteral("bob")));
    // The engine was pointed at the service's chat host first.
    const QList<nuvv::sim::EngineCall> servers = nuvv::sim::engineCalls(engine(), QStringLiteral("setServer"));
    QVERIFY(!servers.isEmpty());
    QCOMPARE(servers.last().arguments.value(1).toInt(), 443);
    const QList<NuvvTest::LoggedRequest> exchanges = m_service.requests(signInPath);
    QCOMPARE(exchanges.size(), 1);
    // The header marks an exchange that only renews the token, as in
    // refusedRequestsShareOneTokenExchange; a first sign-in has to go without it.
    QVERIFY(!exchanges.first().hasHeader("x-token-only"));
}

void TestSessionSignIn::replyConsentFlagsReachTheOwnAccount()
{
    const QByteArray reply = "{\"account\": {\"token\": \"t\", \"account\": {\"account\": {\"id\": \"7\", "
                             "\"username\": \"bob\"}}}}";
    // The flag travels in a response header, not in the JSON body, so this test covers the way
    // from the reply's headers into the account object. The body says nothing about consent, and
    // the account then reports that consent is required.
    m_service.script("POST", signInPath, {TestAnswer::withStatus(200, reply).header("X-Under-GDPR", "true")});
    QSignalSpy received(m_session.get(), &SessionManager::ownAccountReceived);
    startSignIn(QStringLiteral("bob"));
    QVERIFY(waitForState(SessionManager::Connected));

    const auto account = received.first().first().value<Backend::OwnAccount>();
    QVERIFY(account.isUnderGdpr());
    QVERIFY(account.isGdprConsentRequired());
}

void TestSessionSignIn::lostEngineConnectionReconnectsWithoutSignIn()
{
    startSignIn(QStringLiteral("bob"));
    QVERIFY(waitForState(SessionManager::Connected));
    // Drops the states of the first sign-in, so that the list compared below starts with the lost
    // connection. The account spy is likewise created only now and counts nothing from before.
    m_states->clear();
    QSignalSpy received(m_session.get(), &SessionManager::ownAccountReceived);

    nuvv::sim::dropConnection(engine(), nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
    QVERIFY(waitForState(SessionManager::ReconnectingToJabber));
    QVERIFY(waitForState(SessionManager::Connected));

    // Compared with a first sign-in there is no CheckingReachability and no LoggedIn: the account
    // is still known and only the engine logs in again. The request count of 1 below is the
    // exchange made before the drop.
    QCOMPARE(states(), (QList<State>{SessionManager::ReconnectingToJabber, SessionManager::Reachable,
                                     SessionManager::LoggingIn, SessionManager::Connected}));
    QCOMPARE(m_service.requestCount(signInPath), 1);
    QCOMPARE(received.count(), 0);
    QVERIFY(m_talk->isLoggedIn());
}

// A service that cuts the connection right after each sign-in is asked again after a
// second, then two, four, eight (sped up here): each wait at least its delay less the
// random fifth, and the account's sign-in exchange is not repeated.
void TestSessionSignIn::connectionCutAgainAndAgainIsRetriedLaterEachTime()
{
    startSignIn(QStringLiteral("bob"));
    QVERIFY(waitForState(SessionManager::Connected));

    QList<qint64> waits;
    for (int i = 0; i < 4; ++i) {
        QElapsedTimer clock;
        clock.start();
        nuvv::sim::dropConnection(engine(), nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QVERIFY(waitForState(SessionManager::ReconnectingToJabber));
        QVERIFY(waitForState(SessionManager::Connected));
        waits << clock.elapsed();
    }
    for (int i = 0; i < waits.size(); ++i) {
        // With a scale of 20 the delays 1000, 2000, 4000 and 8000 ms become 50, 100, 200 and 400
        // ms, and less a fifth the bounds are 40, 80, 160 and 320 ms. The measured time also
        // contains the login itself, so there is no upper bound that a slow machine could break.
        const qint64 least = Timing::scaled(1000 << i) * 4 / 5;
        QVERIFY2(waits.at(i) >= least, qPrintable(QStringLiteral("wait %1: %2 ms").arg(i).arg(waits.at(i))));
    }
    QCOMPARE(m_service.requestCount(signInPath), 1);
}

void TestSessionSignIn::engineBackBeforeTheLookupAnswersIsConnected()
{
    auto* resolver = new FakeDnsResolver;
    const QString primary = QLatin1String(ServiceHosts::primaryDomain);
    // The first lookup belongs to the sign-in and succeeds; the second belongs to the reconnect
    // and gets no answer. The resolver has to be in place before startSignIn, or the first lookup
    // would not use up the first entry.
    resolver->script(primary, {FakeDnsResolver::Found, FakeDnsResolver::Silent});
    m_session->setDnsResolver(resolver);
    startSignIn(QStringLiteral("bob"));
    QVERIFY(waitForState(SessionManager::Connected));

    nuvv::sim::dropConnection(engine(), nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
    QVERIFY(waitForState(SessionManager::ReconnectingToJabber));
    // Waits until the reconnect's lookup is under way. Only then does the engine log in directly,
    // past the session, so that the session learns of the connection while it still waits for the
    // resolver.
    QTRY_COMPARE_WITH_TIMEOUT(resolver->lookups().size(), 2, 10000);
    QSignalSpy loggedIn(m_talk.get(), &talk::Talk::loggedIn);
    m_talk->login(QStringLiteral("bob"), password);
    QVERIFY(loggedIn.wait(5000));

    // The primary domain stays silent: once its time is up, the session is connected
    // without looking up the fallback.
    QTest::qWait(Timing::scaled(10000) * 2);
    QCOMPARE(m_session->sessionState(), SessionManager::Connected);
    // One lookup for the sign-in and one for the reconnect. A third entry would mean that the
    // session went on to the fallback although the engine was already connected. The wait before
    // this is twice the scaled ten seconds, 1000 ms here.
    QCOMPARE(resolver->lookups(), (QStringList{primary, primary}));
}

// The domain typed here differs from the one the engine's account has. The sign-in still succeeds
// because only the part before the "@" is kept as the user name, and the cache file is named after
// that part.
void TestSessionSignIn::nameWithAtIsKnownByItsNode()
{
    startSignIn(QStringLiteral("bob@zubbapp.example"));
    QVERIFY(waitForState(SessionManager::Connected));
    QCOMPARE(m_session->username(), QStringLiteral("bob"));
    QCOMPARE(cacheFiles(), QStringList{"bob.db"});
}

void TestSessionSignIn::nextUserGetsHisOwnCache()
{
    // "bob" is the beginning of "bobby", so a cache matched by the start of its name would show up
    // below as the wrong database for the second user.
    nuvv::sim::addAccount(jid(QStringLiteral("bobby")), password);
    startSignIn(QStringLiteral("bobby"));
    QVERIFY(waitForState(SessionManager::Connected));
    QCOMPARE(m_accounts->databaseName(), QStringLiteral("bobby.db"));

    QSignalSpy loggedOut(m_session.get(), &SessionManager::loggedOut);
    m_session->logout();
    // Checked without waiting: loggedOut is emitted before logout() returns, while the LoggedOut
    // state may follow later and is waited for.
    QCOMPARE(loggedOut.count(), 1);
    QVERIFY(waitForState(SessionManager::LoggedOut));
    QVERIFY(m_session->username().isEmpty());
    QVERIFY(m_session->authToken().isEmpty());
    QVERIFY(!m_talk->isLoggedIn());

    // Monitoring already runs from the first sign-in, so the second user signs in through login()
    // on the same session instead of startSignIn. This is what shows that nothing of the first
    // user is left in the session.
    m_session->setUsername(QStringLiteral("bob"));
    m_session->setPassword(password);
    m_session->login();
    QVERIFY(waitForState(SessionManager::Connected));
    QCOMPARE(m_accounts->databaseName(), QStringLiteral("bob.db"));
    QCOMPARE(m_talk->ownJid(), jid(QStringLiteral("bob")));
}

void TestSessionSignIn::openCacheOfTheSameUserIsReused()
{
    QSignalSpy opened(m_accounts.get(), &AccountsController::storageInitialized);
    m_accounts->initStorage(QStringLiteral("bob.db"), Util::appPath(Util::History));
    // The storage opens asynchronously. Without this wait the sign-in could begin before the
    // database is open, and the test would not cover reuse.
    QVERIFY(opened.wait(5000));
    QSignalSpy received(m_session.get(), &SessionManager::ownAccountReceived);

    startSignIn(QStringLiteral("bob"));
    QVERIFY(waitForState(SessionManager::Connected));
    // Still the opening made by the test itself: the sign-in found bob.db open and did not open it
    // a second time. The account is nevertheless announced once, so that step does not depend on a
    // fresh opening.
    QCOMPARE(opened.count(), 1);
    QCOMPARE(received.count(), 1);
}

void TestSessionSignIn::missingCredentialsStartNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("secret");
    QTest::newRow("no user name") << "" << "secret";
    QTest::newRow("no password") << "bob" << "";
}

void TestSessionSignIn::missingCredentialsStartNothing()
{
    QFETCH(QString, user);
    QFETCH(QString, secret);
    startSignIn(user, secret);
    QVERIFY(waitForState(SessionManager::Reachable));
    m_session->login();
    // A forbidden sign-in cannot be waited for, so the event loop gets 100 ms in which a request
    // would have reached the local service.
    QTest::qWait(100);
    QCOMPARE(m_session->sessionState(), SessionManager::Reachable);
    QCOMPARE(m_service.requestCount(signInPath), 0);
}

void TestSessionSignIn::wrongPasswordEndsInInvalidCredentials()
{
    QSignalSpy invalid(m_session.get(), &SessionManager::invalidCredentials);
    QSignalSpy unanswered(m_session.get(), &SessionManager::serviceUnanswered);
    startSignIn(QStringLiteral("bob"), QStringLiteral("wrong"));
    QVERIFY(waitForState(SessionManager::LoggedOut));
    QCOMPARE(invalid.count(), 1);
    // A refusal is the service's answer.
    QCOMPARE(unanswered.count(), 0);
    // The first three entries are CheckingReachability, Reachable and LoggingIn; mid(3) leaves
    // what follows the refusal. LoggedIn does not appear, as the account exchange failed before
    // the engine was involved.
    QCOMPARE(states().mid(3), (QList<State>{SessionManager::WrappingUp, SessionManager::LoggedOut}));
    QVERIFY(cacheFiles().isEmpty());
    QCOMPARE(nuvv::sim::engineCalls(engine(), QStringLiteral("login")).size(), 0);
}

void TestSessionSignIn::exchangeWithoutServiceGoesOnUntilItAnswers_data()
{
    // How the service is away when the sign-in starts.
    QTest::addColumn<QString>("away");
    // Whether the service said it is busy rather than nothing the sign-in takes.
    QTest::addColumn<bool>("busy");
    QTest::newRow("port closed") << QStringLiteral("closed") << false;
    QTest::newRow("503") << QStringLiteral("503") << true;
    QTest::newRow("429") << QStringLiteral("429") << true;
    QTest::newRow("404") << QStringLiteral("404") << false;
    QTest::newRow("no answer in time") << QStringLiteral("stalled") << false;
}

// The service goes away after the check found it: the exchange says so and goes on trying
// with the same state, and the session signs in once the service answers.
void TestSessionSignIn::exchangeWithoutServiceGoesOnUntilItAnswers()
{
    QFETCH(QString, away);
    QFETCH(bool, busy);
    // No password yet: the form waits.
    startSignIn(QStringLiteral("bob"), QString());
    QVERIFY(waitForState(SessionManager::Reachable));
    // Kept because the session's service URL was built from this port. The service has to come
    // back on the same one, or neither the waiting exchange nor later tests would find it.
    const quint16 port = m_service.port();
    // Open again for the next case whatever happens here (a running service stays as it is).
    const auto reopened = qScopeGuard([this, port] { m_service.start(port); });
    if (away == QLatin1String("closed"))
        m_service.stop();
    else if (away == QLatin1String("stalled"))
        m_service.script("POST", signInPath, {[] {
                             TestAnswer answer = TestAnswer::withStatus(503);
                             // Holds the answer back until releaseStalled, so the client sees an
                             // open connection without a reply and has to give up on its own time
                             // limit. The 503 is therefore not what the sign-in reacts to in this
                             // row.
                             answer.stall = true;
                             return answer;
                         }()});
    else
        m_service.script("POST", signInPath, {TestAnswer::withStatus(away.toInt())});
    QSignalSpy unanswered(m_session.get(), &SessionManager::serviceUnanswered);
    QSignalSpy busySaid(m_session.get(), &SessionManager::serviceBusy);
    m_session->setPassword(password);
    m_session->login();
    QVERIFY((busy ? busySaid : unanswered).wait(5000));
    // The two signals exclude each other: 503 and 429 report a busy service, while a closed port,
    // a 404 and silence report an unanswered one.
    QCOMPARE((busy ? unanswered : busySaid).count(), 0);
    QCOMPARE(m_session->sessionState(), SessionManager::LoggingIn);

    if (away == QLatin1String("closed")) {
        QVERIFY(m_service.start(port));
    } else {
        // The script is emptied before the stalled answer is let go, so that the next attempt
        // meets the normal sign-in answer and not the one that kept the service away.
        m_service.script("POST", signInPath, {});
        m_service.releaseStalled();
    }
    QVERIFY(waitForState(SessionManager::Connected));
    QCOMPARE(m_session->username(), QStringLiteral("bob"));
    // LoggingIn appears once although the exchange was tried several times: repeated attempts
    // cause no state change that a user interface would have to handle.
    QCOMPARE(states(),
             (QList<State>{SessionManager::CheckingReachability, SessionManager::Reachable, SessionManager::LoggingIn,
                           SessionManager::LoggedIn, SessionManager::Connected}));
}

// Credentials typed again while the service is away replace those the waiting exchange
// carries: a password corrected meanwhile is the one that signs in.
void TestSessionSignIn::credentialsTypedAgainReplaceTheWaitingExchange()
{
    startSignIn(QStringLiteral("bob"), QString());
    QVERIFY(waitForState(SessionManager::Reachable));
    const quint16 port = m_service.port();
    const auto reopened = qScopeGuard([this, port] { m_service.start(port); });
    m_service.stop();
    QSignalSpy unanswered(m_session.get(), &SessionManager::serviceUnanswered);
    QSignalSpy invalid(m_session.get(), &SessionManager::invalidCredentials);
    m_session->setPassword(QStringLiteral("wrong"));
    m_session->login();
    QVERIFY(unanswered.wait(5000));
    m_session->setPassword(password);
    m_session->login();
    // The same credentials again start nothing new.
    m_session->login();
    // Cleared while the service is still down, so the log holds just the exchanges that reach it
    // after it is opened again.
    m_service.clearLog();
    QVERIFY(m_service.start(port));

    QVERIFY(waitForState(SessionManager::Connected));
    QCOMPARE(invalid.count(), 0);
    const QList<NuvvTest::LoggedRequest> exchanges = m_service.requests(signInPath);
    // A single exchange shows two things: the corrected password took the place of the waiting one
    // instead of starting a second exchange beside it, and the repeated login() added none.
    QCOMPARE(exchanges.size(), 1);
    QVERIFY(exchanges.first().body.contains(password.toUtf8()));
}

void TestSessionSignIn::badSignInReplyOpensNoCache_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not JSON") << QByteArray("<html>maintenance</html>");
    // Valid JSON with a token but no user name. A token alone is not enough, since the cache file
    // is named after the user.
    QTest::newRow("no user name") << QByteArray("{\"account\": {\"token\": \"t\", \"account\": {}}}");
    QTest::newRow("empty") << QByteArray();
}

void TestSessionSignIn::badSignInReplyOpensNoCache()
{
    QFETCH(QByteArray, body);
    m_service.script("POST", signInPath, {TestAnswer::withStatus(200, body)});
    QSignalSpy received(m_session.get(), &SessionManager::ownAccountReceived);
    startSignIn(QStringLiteral("bob"));
    // The sign-in is tried again later.
    QTRY_VERIFY_WITH_TIMEOUT(m_service.requestCount(signInPath) >= 2, 10000);

    // The second request proves that the first reply was handled and turned down. The session is
    // still signing in at that point: a reply it cannot read counts neither as a refusal of the
    // credentials nor as a success.
    QCOMPARE(m_session->sessionState(), SessionManager::LoggingIn);
    QCOMPARE(received.count(), 0);
    QVERIFY(cacheFiles().isEmpty());
    QVERIFY(m_accounts->databaseName().isEmpty());
    QCOMPARE(nuvv::sim::engineCalls(engine(), QStringLiteral("login")).size(), 0);
}

void TestSessionSignIn::phoneNumberRefusals_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("partialMatch");
    QTest::newRow("400") << 400 << false;
    QTest::newRow("417") << 417 << false;
    QTest::newRow("409") << 409 << true;
}

void TestSessionSignIn::phoneNumberRefusals()
{
    QFETCH(int, status);
    QFETCH(bool, partialMatch);
    m_service.script("POST", signInPath, {TestAnswer::withStatus(status)});
    QSignalSpy failed(m_session.get(), &SessionManager::phoneNumberLoginFailed);
    QSignalSpy partial(m_session.get(), &SessionManager::phoneNumberLoginPartiallyMatched);
    QSignalSpy unanswered(m_session.get(), &SessionManager::serviceUnanswered);
    startSignIn(QStringLiteral("+4930123456"));
    // The sum must be exactly 1, so one comparison of partial settles both: for 409 partial is 1
    // and failed is 0, for 400 and 417 it is the other way round.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count() + partial.count(), 1, 5000);
    QCOMPARE(partial.count(), partialMatch ? 1 : 0);
    QCOMPARE(unanswered.count(), 0);
    // Unlike a wrong password, a refused number does not lead to LoggedOut.
    QCOMPARE(m_session->sessionState(), SessionManager::LoggingIn);
}

// An empty "reported" means that none of the four watched signals may come. The final state also
// tells whether a retry is expected: Connected stands for a second engine login that succeeds, the
// other two for no second login.
void TestSessionSignIn::engineLoginFailures_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<State>("finalState");
    QTest::newRow("1 already connecting") << 1 << "" << SessionManager::LoggingIn;
    QTest::newRow("2 authentication") << 2 << "invalidCredentials" << SessionManager::LoggedOut;
    QTest::newRow("3 not authorized") << 3 << "invalidCredentials" << SessionManager::LoggedOut;
    QTest::newRow("6 disabled") << 6 << "invalidCredentials" << SessionManager::LoggedOut;
    QTest::newRow("9 max sessions") << 9 << "maxSessionLimitReached" << SessionManager::LoggedOut;
    // A sign-in past the service's bounds: the same sign-in is refused again, for good.
    QTest::newRow("8 protocol") << 8 << "signInRefused" << SessionManager::LoggedOut;
    QTest::newRow("4 connection failed") << 4 << "" << SessionManager::Connected;
    // Too many logins wait for their check: the service is busy.
    QTest::newRow("5 timeout") << 5 << "serviceBusy" << SessionManager::Connected;
    QTest::newRow("10 internal") << 10 << "" << SessionManager::Connected;
}

void TestSessionSignIn::engineLoginFailures()
{
    QFETCH(int, code);
    QFETCH(QString, reported);
    QFETCH(State, finalState);
    // Applies to the next login alone, so a retry meets a working engine and can reach Connected.
    // It has to be set before the sign-in starts.
    nuvv::sim::failNextLogin(nuvv::NUVV_TALK_ERROR_CODE(code));
    QSignalSpy failed(m_talk.get(), &talk::Talk::loginFailed);
    QSignalSpy invalid(m_session.get(), &SessionManager::invalidCredentials);
    QSignalSpy maxSessions(m_session.get(), &SessionManager::maxSessionLimitReached);
    QSignalSpy busy(m_session.get(), &SessionManager::serviceBusy);
    QSignalSpy refused(m_session.get(), &SessionManager::signInRefused);
    startSignIn(QStringLiteral("bob"));
    QVERIFY(failed.wait(10000));
    QVERIFY(waitForState(finalState));
    // Being in LoggingIn proves little, as the session also passes through it on the way to
    // Connected. The extra wait, twice the scaled 16 seconds or 1600 ms, gives an unwanted retry
    // time to show up in the counts below.
    if (finalState == SessionManager::LoggingIn)
        QTest::qWait(Timing::scaled(16000) * 2);

    QCOMPARE(m_session->sessionState(), finalState);
    QCOMPARE(invalid.count(), reported == "invalidCredentials" ? 1 : 0);
    QCOMPARE(maxSessions.count(), reported == "maxSessionLimitReached" ? 1 : 0);
    QCOMPARE(busy.count(), reported == "serviceBusy" ? 1 : 0);
    QCOMPARE(refused.count(), reported == "signInRefused" ? 1 : 0);
    // Only the codes that mean "try later" log in again.
    const int engineLogins = nuvv::sim::engineCalls(engine(), QStringLiteral("login")).size();
    // Two logins are the failed one and its retry. The account exchange below stays at one in all
    // rows, because a failing engine login does not invalidate the account already received.
    QCOMPARE(engineLogins, finalState == SessionManager::Connected ? 2 : 1);
    QCOMPARE(m_service.requestCount(signInPath), 1);
}

void TestSessionSignIn::refusedRequestsShareOneTokenExchange()
{
    startSignIn(QStringLiteral("bob"));
    QVERIFY(waitForState(SessionManager::Connected));
    const QString token = m_session->authToken();

    std::vector<std::unique_ptr<ProbeRequest>> requests;
    std::vector<std::unique_ptr<QSignalSpy>> ready;
    for (int i = 0; i < 3; ++i) {
        const QString path = QStringLiteral("/refused%1").arg(i);
        // The service sees the full path with "/v3/account" in front, while the request is given
        // just the last part. Each path answers 401 first and 200 when the request is repeated.
        m_service.script("GET", QStringLiteral("/v3/account") + path,
                         {TestAnswer::withStatus(401), TestAnswer::withStatus(200, "{}")});
        requests.emplace_back(new ProbeRequest(m_session.get(), AbstractHttpRequest::Roster, path));
        ready.emplace_back(new QSignalSpy(requests.back().get(), &AbstractHttpRequest::replyReady));
        // The loop does not wait for a reply before it sends the next request, so all three go out
        // with the same old token and are refused together.
        requests.back()->sendRequest();
    }
    for (auto& spy : ready)
        QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 1, 10000);

    const QList<NuvvTest::LoggedRequest> exchanges = m_service.requests(signInPath);
    // The first sign-in and one renewal for all three requests. If each refused request had
    // renewed the token for itself, there would be four.
    QCOMPARE(exchanges.size(), 2);
    QCOMPARE(exchanges.last().header("x-token-only"), QByteArray("true"));
    QVERIFY(m_session->authToken() != token);
    QCOMPARE(m_session->sessionState(), SessionManager::Connected);
}

void TestSessionSignIn::refusedTokenExchangeSignsOut()
{
    startSignIn(QStringLiteral("bob"));
    QVERIFY(waitForState(SessionManager::Connected));
    // Adding the same jid again changes its password. The session still holds the old one, so the
    // token exchange below is refused although the session is connected.
    nuvv::sim::addAccount(jid(QStringLiteral("bob")), QStringLiteral("changed elsewhere"));

    // One list for three signals, because separate spies could not show their order relative to
    // each other.
    QStringList events;
    connect(m_session.get(), &SessionManager::sessionStateChanged, this,
            [&events](State state) { events << QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(state)); });
    connect(m_session.get(), &SessionManager::loggedOut, this, [&events] { events << "loggedOut"; });
    connect(m_session.get(), &SessionManager::invalidCredentials, this, [&events] { events << "invalidCredentials"; });
    m_session->refreshToken();
    QVERIFY(waitForState(SessionManager::LoggedOut));

    // invalidCredentials comes before the LoggedOut state, so a listener that waits for the state
    // already knows the reason. The earlier loggedOut signal is emitted while the session is still
    // wrapping up.
    QCOMPARE(events, (QStringList{"WrappingUp", "loggedOut", "invalidCredentials", "LoggedOut"}));
    QCOMPARE(m_service.requests(signInPath).last().header("x-token-only"), QByteArray("true"));
    QVERIFY(!m_talk->isLoggedIn());
    QVERIFY(m_accounts->databaseName().isEmpty());
}

void TestSessionSignIn::shutdownDuringSignInEndsInShutdown()
{
    TestAnswer slow = TestAnswer::withStatus(200);
    slow.stall = true;
    m_service.script("POST", signInPath, {slow});
    startSignIn(QStringLiteral("bob"));
    // The request must have arrived before the shutdown, otherwise the test would stop a session
    // that has no exchange under way.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.requestCount(signInPath), 1, 5000);
    QCOMPARE(m_session->sessionState(), SessionManager::LoggingIn);

    m_session->shutdown();
    QCOMPARE(m_session->sessionState(), SessionManager::WrappingUp);
    // The stalled answer is not released, so reaching Shutdown shows that the session does not
    // wait for the service's reply.
    QVERIFY(waitForState(SessionManager::Shutdown));
    QVERIFY(cacheFiles().isEmpty());
}

// The class with Q_OBJECT is defined in this source file, so its generated .moc file has to be
// included after it; without that the meta-object code would be missing at link time.
NUVV_TEST_GUILESS_MAIN(TestSessionSignIn)
#include "tst_sessionsignin.moc"

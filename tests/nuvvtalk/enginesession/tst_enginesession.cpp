/*
 * Checks the client side of a simulated chat engine: logging in and out, losing the connection,
 * sending presence, and what the simulation records or injects. A test opens a session, attaches a
 * listener, sets a signal spy on it and then calls the session; most outcomes arrive later through
 * the event loop, so the spies wait for them. The simulated world, with its accounts, clock and
 * feature versions, is shared by the whole process, and so is the switch that turns call recording
 * on. The world is therefore reset and given its one account before each test, while recording is
 * switched on once for the whole run.
 */
#include "support/talk/engineroundtrip.h"
#include "support/talk/sessionlistener.h"
#include "testmain.h"

#include "nuvv/nuvvtalk.h"
#include "nuvv/sim.h"
#include "sim/rosteritem.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

using namespace nuvv;

namespace {

// The one account init() creates before each test; tests that need others add them or load them
// from a world file.
const QString anna = QStringLiteral("anna@chat.example");
const QString annaPassword = QStringLiteral("correct horse");

using Listener = NuvvTest::SessionListener;
using NuvvTest::newSession;
using NuvvTest::SessionPtr;

// Reduces the session's recorded calls to their names, in the order they were made. Comparing the
// whole list shows at once a missing call, an extra one or a changed order.
QStringList operations(const ITalk* talk)
{
    QStringList names;
    for (const sim::EngineCall& call : sim::engineCalls(talk))
        names.append(call.operation);
    return names;
}

} // namespace

class TestEngineSession : public QObject
{
    Q_OBJECT

private:
    // Signs a new session in as anna; null when that fails.
    SessionPtr signedIn(std::unique_ptr<Listener>& listener)
    {
        // The spy has to exist before login() is called, so that it cannot miss the signal. The
        // helper returns a value, so it cannot use QVERIFY, which returns without one; callers
        // check the result for null instead. The listener goes out through the parameter because
        // it must stay alive for the caller's own spies.
        SessionPtr talk = newSession();
        listener = std::make_unique<Listener>(talk.get());
        QSignalSpy loggedIn(listener.get(), &Listener::loggedIn);
        talk->login(anna.toUtf8().constData(), annaPassword.toUtf8().constData());
        if (!loggedIn.wait(5000))
            return nullptr;
        return talk;
    }

private slots:
    // Runs once, before the first test. A test that switches recording off has to switch it on
    // again itself, since init() does not.
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
    }

    // Runs before each test function and before each row of a data-driven one, so no row sees
    // accounts, forced failures or a clock left by another. The account is added after the reset,
    // which would otherwise remove it.
    void init()
    {
        sim::resetWorld();
        sim::addAccount(anna, annaPassword);
    }

    void knownUserLogsInOnALaterTurn()
    {
        SessionPtr talk = newSession();
        QVERIFY(talk);
        Listener listener(talk.get());
        QSignalSpy loggedIn(&listener, &Listener::loggedIn);

        talk->login("anna@chat.example/old-resource", annaPassword.toUtf8().constData());

        // Read before the event loop has run: login() may only start the attempt. A signal sent
        // from inside the call would already be counted here.
        QCOMPARE(loggedIn.count(), 0);
        QVERIFY(!talk->isLoggedIn());
        QVERIFY(loggedIn.wait(5000));
        // The first index picks the emission, the second its argument: here the full address the
        // first loggedIn carried.
        const QString full = loggedIn.at(0).at(0).toString();
        QVERIFY(full.startsWith(anna + QLatin1Char('/')));
        QVERIFY(!full.endsWith(QLatin1String("old-resource")));
        QVERIFY(talk->isLoggedIn());
        QVERIFY(!talk->isOffline());
        QCOMPARE(QString::fromUtf8(talk->ownJid()->bare()), anna);
        QCOMPARE(QString::fromUtf8(talk->ownJid()->full()), full);
    }

    // A login tells the service's own time, which its clients stamp by, never earlier than
    // the service's time as it arrives; none before one.
    void aLoginTellsTheServicesTime()
    {
        // Three days back, so that a time taken from the machine's own clock would fail the upper
        // bound below by far.
        const qint64 serviceNow = QDateTime::currentDateTimeUtc().addDays(-3).toMSecsSinceEpoch();
        sim::setClock(QDateTime::fromMSecsSinceEpoch(serviceNow, Qt::UTC));
        // A separate session that never logs in, so the value is still its initial zero.
        QCOMPARE(newSession()->loginServiceTime(), int64_t(0));
        QElapsedTimer took;
        took.start();
        std::unique_ptr<Listener> listener;
        SessionPtr talk = signedIn(listener);
        QVERIFY(talk);
        QVERIFY(talk->loginServiceTime() >= serviceNow);
        // The allowance is the time passed since the timer started, capped at one second. After 40
        // ms the time may be at most serviceNow + 40; after 3000 ms it may still be only
        // serviceNow + 1000.
        QVERIFY(talk->loginServiceTime() <= serviceNow + std::min<qint64>(took.elapsed(), 1000));
    }

    // In each row, forced is the code the next login must fail with, 0 meaning none, and disabled
    // applies to anna's account whichever address logs in. An unknown user, a malformed address
    // and an empty password give the same code as a wrong password, so the answer does not tell
    // them apart.
    void loginFailures_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("forced");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<int>("expected");

        QTest::newRow("wrong password") << anna << "wrong" << 0 << false << int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED);
        QTest::newRow("unknown user") << "nobody@chat.example" << annaPassword << 0 << false
                                      << int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED);
        QTest::newRow("malformed jid") << "anna@" << annaPassword << 0 << false
                                       << int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED);
        QTest::newRow("empty password") << anna << "" << 0 << false << int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED);
        QTest::newRow("disabled account") << anna << annaPassword << 0 << true
                                          << int(NUVV_TALK_ERROR_ACCOUNT_DISABLED);
        QTest::newRow("forced session limit") << anna << annaPassword << int(NUVV_TALK_ERROR_MAX_SESSIONS) << false
                                              << int(NUVV_TALK_ERROR_MAX_SESSIONS);
        // The forced code wins over the credentials: the password is wrong, yet the timeout is
        // expected and not the authentication failure.
        QTest::newRow("forced code even with a bad password") << anna << "wrong" << int(NUVV_TALK_ERROR_TIMEOUT)
                                                              << false << int(NUVV_TALK_ERROR_TIMEOUT);
    }

    void loginFailures()
    {
        QFETCH(QString, jid);
        QFETCH(QString, password);
        QFETCH(int, forced);
        QFETCH(bool, disabled);
        QFETCH(int, expected);
        // Arranged before the login, because the forced code applies to the next attempt made.
        if (forced)
            sim::failNextLogin(NUVV_TALK_ERROR_CODE(forced));
        sim::setAccountDisabled(anna, disabled);
        SessionPtr talk = newSession();
        Listener listener(talk.get());
        QSignalSpy failed(&listener, &Listener::loginFailed);
        QSignalSpy loggedIn(&listener, &Listener::loggedIn);

        talk->login(jid.toUtf8().constData(), password.toUtf8().constData());

        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.at(0).at(0).toInt(), expected);
        QVERIFY(!talk->isLoggedIn());
        // A first login that fails does not put the session into offline mode; only losing an
        // established connection does, as droppedConnectionArrivesAsConnectionLoss() shows.
        QVERIFY(!talk->isOffline());
        QVERIFY(!talk->ownJid()->isValid());

        // A forced failure is used up: the next proper login goes through.
        sim::setAccountDisabled(anna, false);
        // The same session is used again, so a failed attempt must leave it able to log in. The
        // account was enabled just before, or the disabled row would fail a second time.
        talk->login(anna.toUtf8().constData(), annaPassword.toUtf8().constData());
        QVERIFY(loggedIn.wait(5000));
        // Still one: the failure from the first attempt, with none added by the second.
        QCOMPARE(failed.count(), 1);
    }

    void nullCredentialsFail()
    {
        SessionPtr talk = newSession();
        Listener listener(talk.get());
        QSignalSpy failed(&listener, &Listener::loginFailed);
        // Null pointers are accepted and end as an ordinary authentication failure, delivered
        // through the signal like the others.
        talk->login(nullptr, nullptr);
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.at(0).at(0).toInt(), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
    }

    void secondLoginWhileBusyIsRefused()
    {
        std::unique_ptr<Listener> listener;
        SessionPtr talk = signedIn(listener);
        QVERIFY(talk);
        // Both spies are made after the sign-in, so they count only what the second login causes.
        QSignalSpy failed(listener.get(), &Listener::loginFailed);
        QSignalSpy loggedIn(listener.get(), &Listener::loggedIn);

        talk->login(anna.toUtf8().constData(), annaPassword.toUtf8().constData());

        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.at(0).at(0).toInt(), int(NUVV_TALK_ERROR_ALREADY_CONNECTING));
        // The refusal concerns the new attempt alone: the session stays signed in, and no second
        // loggedIn is sent.
        QVERIFY(talk->isLoggedIn());
        QCOMPARE(loggedIn.count(), 0);
    }

    void droppedConnectionArrivesAsConnectionLoss()
    {
        std::unique_ptr<Listener> listener;
        SessionPtr talk = signedIn(listener);
        QVERIFY(talk);
        QSignalSpy lost(listener.get(), &Listener::connectionLost);
        QSignalSpy loggedIn(listener.get(), &Listener::loggedIn);

        // The reason given here must reach the listener unchanged as the argument of
        // connectionLost.
        sim::dropConnection(talk.get(), NUVV_DISCONNECT_PING_TIMEOUT);

        QVERIFY(lost.wait(5000));
        QCOMPARE(lost.at(0).at(0).toInt(), int(NUVV_DISCONNECT_PING_TIMEOUT));
        QVERIFY(!talk->isLoggedIn());
        QVERIFY(talk->isOffline());

        // Working offline until a new login completes.
        talk->login(anna.toUtf8().constData(), annaPassword.toUtf8().constData());
        // Starting a login does not end offline mode; the flag changes only when the login
        // completes, on a later turn of the event loop.
        QVERIFY(talk->isOffline());
        QVERIFY(loggedIn.wait(5000));
        QVERIFY(talk->isLoggedIn());
        QVERIFY(!talk->isOffline());

        sim::dropConnection(talk.get(), NUVV_DISCONNECT_NETWORK_ERROR);
        // wait() needs a new emission after it is called, so the loss recorded earlier in this
        // test does not satisfy it.
        QVERIFY(lost.wait(5000));
        // Logging out while offline ends offline mode and clears the session's own address, which
        // a lost connection alone does not check here.
        talk->logout();
        QVERIFY(!talk->isOffline());
        QVERIFY(!talk->ownJid()->isValid());
    }

    void logoutBeforeTheAnswerIgnoresIt()
    {
        SessionPtr talk = newSession();
        Listener listener(talk.get());
        QSignalSpy loggedIn(&listener, &Listener::loggedIn);
        QSignalSpy failed(&listener, &Listener::loginFailed);

        talk->login(anna.toUtf8().constData(), annaPassword.toUtf8().constData());
        // Called before the event loop runs, so the answer to the login is still on its way.
        talk->logout();

        // Passing means that the wait runs out, so this test takes the full 300 ms. The event loop
        // runs meanwhile, which gives a late answer the chance to arrive.
        QVERIFY(!loggedIn.wait(300));
        QCOMPARE(failed.count(), 0);
        QVERIFY(!talk->isLoggedIn());
    }

    void presenceIsSentOnlyWhenLoggedIn()
    {
        SessionPtr talk = newSession();
        Listener listener(talk.get());
        // The factory's object is given back with release() rather than deleted, so the pointer
        // carries its own deleter.
        std::unique_ptr<IStatus, void (*)(IStatus*)> status(talk->factory()->createStatus(),
                                                            [](IStatus* s) { s->release(); });
        status->setPresence(STATUS_BUSY, 1);
        status->setMessage("in a meeting");
        // Before the login a valid status is refused by the return value, and so is a null one.
        QVERIFY(!talk->setPresence(status.get()));
        QVERIFY(!talk->setPresence(nullptr));

        QSignalSpy loggedIn(&listener, &Listener::loggedIn);
        talk->login(anna.toUtf8().constData(), annaPassword.toUtf8().constData());
        QVERIFY(loggedIn.wait(5000));
        QSignalSpy presence(&listener, &Listener::presence);

        QVERIFY(talk->setPresence(status.get()));

        QVERIFY(presence.wait(5000));
        // The session hears its own presence back, with its own full address as the sender.
        QCOMPARE(presence.at(0).at(0).toString(), QString::fromUtf8(talk->ownJid()->full()));
        QCOMPARE(presence.at(0).at(1).toInt(), int(STATUS_BUSY));
        QCOMPARE(presence.at(0).at(2).toString(), QStringLiteral("in a meeting"));
    }

    void twoSessionsOfOneAccountGetTheirOwnResources()
    {
        std::unique_ptr<Listener> first;
        std::unique_ptr<Listener> second;
        SessionPtr one = signedIn(first);
        SessionPtr two = signedIn(second);
        QVERIFY(one && two);
        // Both share the account's bare address and differ only in the resource, which is what
        // lets the service end one connection and keep the other.
        QCOMPARE(QByteArray(one->ownJid()->bare()), QByteArray(two->ownJid()->bare()));
        QVERIFY(QByteArray(one->ownJid()->full()) != QByteArray(two->ownJid()->full()));

        QSignalSpy lostOne(first.get(), &Listener::connectionLost);
        QSignalSpy lostTwo(second.get(), &Listener::connectionLost);
        sim::dropConnection(one.get(), NUVV_DISCONNECT_CONFLICT);
        QVERIFY(lostOne.wait(5000));
        QCOMPARE(lostTwo.count(), 0);
        QVERIFY(two->isLoggedIn());
    }

    void sessionReleasedWithAnAnswerUnderway()
    {
        SessionPtr talk = newSession();
        talk->login(anna.toUtf8().constData(), annaPassword.toUtf8().constData());
        // Gives up the session before the event loop has run, so the login's answer is still
        // pending when its session is gone.
        talk.reset();
        // The answer finds no session; nothing may touch it. Another session's round trip
        // comes after it within the process.
        std::unique_ptr<Listener> listener;
        SessionPtr other = signedIn(listener);
        QVERIFY(other);
        // The round trip on the second session keeps the event loop going past the point where the
        // first answer was due.
        QVERIFY(NuvvTest::EngineRoundTrip(other.get()).pass());
    }

    void recordsWhatTheClientSent()
    {
        // This session never logs in: calls are recorded whether or not there is a connection.
        SessionPtr talk = newSession();
        IObjectFactory* factory = talk->factory();
        talk->setClientInfo("ZA", "15.0.0.DEV-BETA");
        talk->setLogDirectory("/tmp/logs");
        talk->setServer("chat.example", 443);
        IProxy* proxy = factory->createProxy();
        proxy->setType(1);
        proxy->setHost("proxy.example");
        proxy->setPort(3128);
        proxy->setPassword("hunter2");
        talk->setProxy(proxy);
        // The proxy is given up here but its recorded fields are read further down, so the record
        // has to hold values of its own.
        proxy->release();
        // The key has a zero byte inside, so its length is passed: 3 + 1 + 5 = 9 bytes. Read as a
        // plain C string it would end after "key".
        talk->setApiLogKey("key\0bytes", 9);
        talk->setSecondApiLogFile("/tmp/logs/xmpp.log", 1048576);
        talk->setFirstApiLogFile("/tmp/logs/talk.log", 1048576);
        talk->requestRoster(42);
        talk->markConversationRead(nullptr);

        // Only calls on the session appear; creating and filling the proxy leaves no entry. The
        // indexes used below are positions in this list, such as 3 for setProxy and 7 for
        // requestRoster, so inserting a call above shifts them.
        QCOMPARE(operations(talk.get()),
                 (QStringList{"setClientInfo", "setLogDirectory", "setServer", "setProxy", "setApiLogKey",
                              "setSecondApiLogFile", "setFirstApiLogFile", "requestRoster",
                              "markConversationRead"}));
        const QList<sim::EngineCall> calls = sim::engineCalls(talk.get());
        QCOMPARE(calls.at(0).arguments, (QVariantList{"ZA", "15.0.0.DEV-BETA"}));
        QCOMPARE(calls.at(2).arguments, (QVariantList{"chat.example", 443}));
        const QVariantMap recordedProxy = calls.at(3).arguments.at(0).toMap();
        QCOMPARE(recordedProxy.value("host").toString(), QStringLiteral("proxy.example"));
        QCOMPARE(recordedProxy.value("port").toInt(), 3128);
        // The password was set on the proxy, but the record must leave it out.
        QVERIFY(!recordedProxy.contains("password"));
        QCOMPARE(calls.at(4).arguments.at(0).toByteArray(), QByteArray("key\0bytes", 9));
        QCOMPARE(calls.at(5).arguments.at(1).toULongLong(), quint64(1048576));
        QCOMPARE(calls.at(7).arguments.at(0).toULongLong(), quint64(42));
        // A null conversation is recorded as a null value, so the call still has its entry and its
        // argument.
        QVERIFY(calls.at(8).arguments.at(0).isNull());

        QCOMPARE(sim::engineCalls(talk.get(), "setServer").size(), 1);
        sim::clearEngineCalls(talk.get());
        QVERIFY(sim::engineCalls(talk.get()).isEmpty());
    }

    // A client in use keeps no record: only the calls made while recording is on are kept.
    void recordsOnlyWhileSwitchedOn()
    {
        SessionPtr talk = newSession();
        sim::recordEngineCalls(false);
        talk->setServer("chat.example", 443);
        talk->mediaEngine()->audioPlayer()->stop();
        // The switch is shared by the process, so it must be on again before the test ends as well
        // as for the calls below.
        sim::recordEngineCalls(true);
        talk->requestRoster(42);
        talk->mediaEngine()->audioPlayer()->stop();

        // The audio player belongs to the session's media engine, yet its call is listed with the
        // session's own, under the bare name "stop".
        QCOMPARE(operations(talk.get()), (QStringList{"requestRoster", "stop"}));
    }

    void versionsAndFeatures()
    {
        SessionPtr talk = newSession();
        QVERIFY(qstrlen(talk->version()) > 0);
        QCOMPARE(talk->featureVersion(0x20), 1);
        QCOMPARE(talk->featureVersion(0x2), 0);
        sim::setFeatureVersion(0x20, 3);
        QCOMPARE(talk->featureVersion(0x20), 3);
        // The reset takes back the version set above, and a session that already exists sees the
        // change.
        sim::resetWorld();
        QCOMPARE(talk->featureVersion(0x20), 1);
    }

    void injectedSignalsReachHandlers()
    {
        SessionPtr talk = newSession();
        Listener listener(talk.get());
        QSignalSpy roster(&listener, &Listener::rosterItem);

        // The signal is raised directly on the session, with no service involved, and its handlers
        // run within the call. That is why the counts below are read without waiting.
        talk->rosterItemChanged(nullptr, 7);
        sim::RosterItem item;
        item.setJid(sim::jid("ben@chat.example/x").get());
        // All 64 bits are set, so a handler that narrowed the mask to 32 bits would report
        // 0xffffffff and fail the comparison.
        talk->rosterItemChanged(&item, 0xffffffffffffffffULL);

        QCOMPARE(roster.count(), 2);
        QCOMPARE(roster.at(0).at(0).toString(), QStringLiteral("<null>"));
        QCOMPARE(roster.at(0).at(1).toULongLong(), quint64(7));
        // The item was given an address with the resource "x"; the listener reports it without
        // one.
        QCOMPARE(roster.at(1).at(0).toString(), QStringLiteral("ben@chat.example"));
        QCOMPARE(roster.at(1).at(1).toULongLong(), quint64(0xffffffffffffffffULL));
    }

    void worldFileSeedsAccounts()
    {
        const QString folder = NuvvTest::TestEnvironment::sourceDir() + QStringLiteral("/world/");
        QVERIFY(!sim::loadWorld(folder + QStringLiteral("missing.json")));
        QVERIFY(!sim::loadWorld(folder + QStringLiteral("malformed.json")));
        QVERIFY(sim::loadWorld(folder + QStringLiteral("accounts.json")));

        SessionPtr talk = newSession();
        Listener listener(talk.get());
        QSignalSpy loggedIn(&listener, &Listener::loggedIn);
        QSignalSpy failed(&listener, &Listener::loginFailed);
        talk->login("second@chat.example", "two");
        QVERIFY(loggedIn.wait(5000));
        // A signed-in session refuses another login, as secondLoginWhileBusyIsRefused() shows, so
        // it logs out before trying the next account.
        talk->logout();
        // The well-formed entry before the broken one was kept.
        talk->login("fine@chat.example", "ok");
        QVERIFY(loggedIn.wait(5000));
        QCOMPARE(failed.count(), 0);
    }

    // The local test service asks on its own threads while the test changes accounts.
    void passwordCheckAnswersOtherThreads()
    {
        sim::setAccountDisabled(anna, false);
        std::vector<int> answers;
        // Until join() only this thread touches answers, so the vector needs no lock. Nothing
        // between here and join() may return early, as QVERIFY does on failure: destroying a
        // thread that is still joinable ends the process.
        std::thread asker([&answers] {
            for (int i = 0; i < 200; ++i)
                answers.push_back(sim::checkPassword(anna + QStringLiteral("/any"), annaPassword));
            answers.push_back(sim::checkPassword(anna, QStringLiteral("wrong")));
            answers.push_back(sim::checkPassword(QStringLiteral("nobody@chat.example"), annaPassword));
        });
        // Adds accounts while the other thread is asking, so that reads and changes of the account
        // list overlap.
        for (int i = 0; i < 200; ++i)
            sim::addAccount(QStringLiteral("other%1@chat.example").arg(i), QStringLiteral("x"));
        asker.join();

        QCOMPARE(int(answers.size()), 202);
        // The last two answers, at 200 and 201, are the deliberate failures, so the range stops
        // before them: 200 good answers + 2 = 202.
        QVERIFY(std::all_of(answers.begin(), answers.end() - 2, [](int code) { return code == NUVV_TALK_ERROR_NONE; }));
        QCOMPARE(answers.at(200), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
        QCOMPARE(answers.at(201), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
        sim::setAccountDisabled(anna, true);
        // The password is right, so the code shows that a disabled account is reported as such
        // even then.
        QCOMPARE(sim::checkPassword(anna, annaPassword), NUVV_TALK_ERROR_ACCOUNT_DISABLED);
    }
};

NUVV_TEST_GUILESS_MAIN(TestEngineSession)
#include "tst_enginesession.moc"

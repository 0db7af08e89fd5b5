/*
 * Drives the talk wrapper against a simulated engine and checks its session life, from start-up
 * and login through connection loss to logout and destruction. Qt Test runs init() before each
 * test, which resets the simulated world, adds one account and builds a fresh factory that is
 * initialised but not signed in, so a test that needs a session logs in itself. Tests act through
 * the wrapper and then read the engine calls it made from the simulator's record, or wait for the
 * wrapper's signals. A few go the other way and raise an engine signal directly to see how the
 * wrapper reacts.
 */
#include "testmain.h"
#include "signedin.h"

#include "factory.h"
#include "talk/mediaengine.h"
#include "talk/status.h"
#include "talk/talk.h"
#include "util/apppath.h"

#include "nuvv/italk.h"
#include "nuvv/sim.h"
#include "sim/jid.h"
#include "sim/status.h"

#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
// Keep this text distinctive: passwordStaysOutOfEveryLog() searches whole logs for it, and a
// common word could match by chance.
const QString password = QStringLiteral("open sesame 42");

// The order matters: the login test expects the requests in this sequence, and requestedVersions()
// returns its numbers in it, so the roster is third, followups fifth and rooms last.
const QStringList listRequests = {
    QStringLiteral("requestPrivacyLists"), QStringLiteral("requestContactInfo"), QStringLiteral("requestRoster"),
    QStringLiteral("requestAddressBook"),  QStringLiteral("requestFollowups"),   QStringLiteral("requestRooms"),
};

// The wrapper's engine session (the newest one made).
nuvv::ITalk* engineOf()
{
    const QList<nuvv::ITalk*> sessions = nuvv::sim::sessions();
    // Calling last() on an empty list is not allowed, so no session gives null, which init() turns
    // into a failed check.
    return sessions.isEmpty() ? nullptr : sessions.last();
}

// Operations the wrapper called since `from`, by name.
QStringList operationsSince(const nuvv::ITalk* engine, const QString& from)
{
    QStringList names;
    for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(engine))
        names.append(call.operation);
    // The search takes the last occurrence, so earlier rounds are left out: with a, login, b and
    // from = login the index is 1 and mid(2) leaves b. If the name never occurs, the index is -1
    // and mid(0) returns the whole list.
    return names.mid(names.lastIndexOf(from) + 1);
}

// The versions of the six list requests, in the order they were sent last.
QList<quint64> requestedVersions(const nuvv::ITalk* engine)
{
    QList<quint64> versions;
    for (const QString& request : listRequests) {
        const QList<nuvv::sim::EngineCall> calls = nuvv::sim::engineCalls(engine, request);
        // Calls pile up over several logins in one test, so the last one counts. A request that
        // was never sent yields the largest 64-bit number, which cannot be mistaken for version 0.
        versions.append(calls.isEmpty() ? quint64(-1) : calls.last().arguments.value(0).toULongLong());
    }
    return versions;
}

// Tells when the service's answers to the list requests have arrived: the rooms come
// last.
class RoomsWatcher : public QObject, public sigslot::has_slots<>
{
    Q_OBJECT

public:
    // QSignalSpy can only listen to Qt signals, so this class turns the engine's sigslot signal
    // into one. The has_slots base drops the connection when the watcher is destroyed.
    explicit RoomsWatcher(nuvv::ITalk* engine) { engine->roomsReceived.connect(this, &RoomsWatcher::onRooms); }
    void onRooms(const nuvv::IList*, uint64_t version) { emit rooms(version); }

signals:
    void rooms(quint64 version);
};

// Global because a Qt message handler is a plain function with no place for a context pointer.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages.append(message);
}

} // namespace

class TestTalkSession : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    // Both plain pointers are set anew by init() once the factory exists, and neither may be used
    // after m_factory is reset.
    talk::Talk* m_talk = nullptr;
    nuvv::ITalk* m_engine = nullptr;

    // Kept out of the private slots, since Qt Test would otherwise run it as a test of its own.
    bool logIn()
    {
        QSignalSpy loggedIn(m_talk, &talk::Talk::loggedIn);
        m_talk->login(me, password);
        // wait() counts only signals that arrive after it starts, so this relies on loggedIn
        // coming through the event loop. It gives false if nothing arrives within 5000 ms.
        return loggedIn.wait(5000);
    }

private slots:
    void initTestCase()
    {
        // Recording must be on before init() builds a factory, because the start-up calls are
        // checked too.
        nuvv::sim::recordEngineCalls(true);
        QLoggingCategory::setFilterRules(QStringLiteral("core.debug=true"));
    }

    void init()
    {
        nuvv::sim::resetWorld();
        nuvv::sim::addAccount(me, password);
        m_factory = NuvvTest::initializedFactory();
        QVERIFY(m_factory);
        m_talk = m_factory->talk();
        // Must follow the building of the factory, as engineOf() simply takes the newest session.
        m_engine = engineOf();
        QVERIFY(m_engine);
    }

    void cleanup() { m_factory.reset(); }

    void startTellsTheEngineWhoItIs()
    {
        // The test itself calls nothing, so the first recorded call is the one made while the
        // factory was initialised.
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("setClientInfo")).at(0).arguments,
                 (QVariantList{QStringLiteral("ZA"), QStringLiteral("15.0.0.DEV-BETA")}));
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("setLogDirectory")).at(0).arguments,
                 (QVariantList{Util::appPath(Util::ApiLogs)}));
        QCOMPARE(m_talk->engineVersion(), QStringLiteral("1.4.0"));
        QVERIFY(m_talk->engineFactory());
        QVERIFY(m_talk->mediaEngine());
        QCOMPARE(m_talk->mediaEngine()->engine(), m_engine->mediaEngine());
    }

    void withoutEngineEverythingIsInert()
    {
        // This object never gets initialize(), so it has no engine, and each call has to return
        // quietly.
        talk::Talk talk;
        talk.logout();
        talk.openApiLogs(QStringLiteral("a"), QStringLiteral("b"), "key", 10);
        talk.closeApiLogs();
        talk.setServer(QStringLiteral("chat.example"), 5222);
        talk.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy"), 8080));
        QVERIFY(!talk.isLoggedIn());
        // Offline is not the opposite of logged in: here both are false, while a lost connection
        // makes isOffline() true.
        QVERIFY(!talk.isOffline());
        QCOMPARE(talk.engineVersion(), QString());
        QVERIFY(!talk.engineFactory());
        QVERIFY(!talk.mediaEngine());
    }

    void loginPushesPresenceAndRequestsEveryListAtVersionZero()
    {
        QSignalSpy loggedIn(m_talk, &talk::Talk::loggedIn);
        m_talk->login(me, password);
        QVERIFY(loggedIn.wait(5000));

        QCOMPARE(loggedIn.count(), 1);
        // The service locator's sign-in reaction applies the user's media settings after these.
        const QStringList expected =
            QStringList({QStringLiteral("setPresence"), QStringLiteral("postLoginSetup")}) + listRequests;
        // The expected list has 2 + 6 = 8 names, so only the eight calls right after login are
        // compared and later ones are ignored.
        QCOMPARE(operationsSince(m_engine, QStringLiteral("login")).mid(0, expected.size()), expected);
        const QVariantMap presence =
            nuvv::sim::engineCalls(m_engine, QStringLiteral("setPresence")).at(0).arguments.at(0).toMap();
        QCOMPARE(presence.value("presence").toInt(), 5);
        QCOMPARE(presence.value("priority").toInt(), 1);
        QCOMPARE(presence.value("message").toString(), QString());
        QCOMPARE(presence.value("capabilities").toInt(), 0xEC71);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("postLoginSetup")).at(0).arguments, QVariantList{0});
        // Zeros also prove that all six requests went out, since a missing one would show as the
        // largest 64-bit number.
        QCOMPARE(requestedVersions(m_engine), (QList<quint64>{0, 0, 0, 0, 0, 0}));
    }

    void pushedStatusLosesWhatXmlForbids()
    {
        // XML 1.0 does not allow the character U+0001. It is dropped with nothing put in its
        // place, and the space after it stays. No login is needed for the call to reach the
        // engine.
        m_talk->pushStatus(talk::Status(4, QStringLiteral("in a\u0001 meeting")));
        const QVariantMap presence =
            nuvv::sim::engineCalls(m_engine, QStringLiteral("setPresence")).at(0).arguments.at(0).toMap();
        QCOMPARE(presence.value("presence").toInt(), 4);
        QCOMPARE(presence.value("message").toString(), QStringLiteral("in a meeting"));
    }

    // Only a contact going offline stops its typing indicator.
    void presenceChanges_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<int>("presence");
        QTest::addColumn<QString>("goneAuthor");
        // An empty goneAuthor means that no chat state is expected. The contact's address loses
        // its /desk resource on the way to the event.
        QTest::newRow("contact offline") << "anna@talk.zubbapp.example/desk" << 0 << "anna@talk.zubbapp.example";
        QTest::newRow("contact available") << "anna@talk.zubbapp.example/desk" << 5 << "";
        QTest::newRow("own resource offline") << me + "/phone" << 0 << "";
    }

    void presenceChanges()
    {
        QFETCH(QString, jid);
        QFETCH(int, presence);
        QFETCH(QString, goneAuthor);
        QVERIFY(logIn());
        QSignalSpy chatStates(m_talk, &talk::Talk::chatStateMessageReceived);
        nuvv::sim::Status status;
        const nuvv::sim::Jid engineJid(jid.toUtf8().constData());
        status.setJid(&engineJid);
        status.setPresence(presence, 1);
        // Raising the engine's signal runs the wrapper's handler at once, so the count can be read
        // without waiting.
        m_engine->presenceChanged(&status);
        QCOMPARE(chatStates.count(), goneAuthor.isEmpty() ? 0 : 1);
        if (!goneAuthor.isEmpty()) {
            const auto event = chatStates.at(0).at(0).value<EventStorage::ChatStateEvent>();
            QCOMPARE(event.authorId(), goneAuthor);
            QCOMPARE(event.state(), int(EventStorage::ChatStateEvent::Gone));
        }
    }

    void loginWhileLoggedInSendsNothing()
    {
        QVERIFY(logIn());
        // Calls login() directly, because logIn() would wait for another loggedIn signal.
        m_talk->login(me, password);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("login")).size(), 1);
    }

    // After a reconnection the engine hears which versions the client holds; after a
    // logout it holds nothing.
    void versionsSurviveReconnectionNotLogout()
    {
        // Connected before the login, so that the first rooms answer is not missed.
        RoomsWatcher watcher(m_engine);
        QSignalSpy rooms(&watcher, &RoomsWatcher::rooms);
        QSignalSpy lost(m_talk, &talk::Talk::connectionLost);
        QVERIFY(logIn());
        QVERIFY(rooms.wait(5000));
        // takeFirst() empties the spy, so the later count of 2 covers just the two room changes.
        QCOMPARE(rooms.takeFirst().at(0).toULongLong(), quint64(1));

        nuvv::sim::changeList(me, nuvv::sim::EngineList::Roster);
        nuvv::sim::changeList(me, nuvv::sim::EngineList::Rooms);
        nuvv::sim::changeList(me, nuvv::sim::EngineList::Rooms);
        QTRY_COMPARE(rooms.count(), 2);
        // Any 64-bit version is kept exactly, also one of an absent list.
        m_engine->followupsReceived(nullptr, Q_UINT64_C(0xFFFFFFFFFFFFFFF0));

        nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_PING_TIMEOUT);
        QVERIFY(lost.wait(5000));
        QCOMPARE(lost.at(0).at(0).value<nuvv::NUVV_DISCONNECT_REASON>(), nuvv::NUVV_DISCONNECT_PING_TIMEOUT);
        QVERIFY(m_talk->isOffline());
        QVERIFY(!m_talk->isLoggedIn());

        QVERIFY(logIn());
        // In listRequests order: the roster went from 1 to 2 with one change and the rooms from 1
        // to 3 with two. The followups number is above the signed 64-bit maximum and too long for
        // a double, so a detour through either type would show.
        QCOMPARE(requestedVersions(m_engine), (QList<quint64>{1, 1, 2, 1, Q_UINT64_C(0xFFFFFFFFFFFFFFF0), 3}));

        m_talk->logout();
        QVERIFY(!m_talk->isLoggedIn());
        QCOMPARE(m_talk->ownJid(), QString());
        QCOMPARE(m_talk->ownFullJid(), QString());
        QVERIFY(logIn());
        QCOMPARE(requestedVersions(m_engine), (QList<quint64>{0, 0, 0, 0, 0, 0}));
    }

    void logoutWhileLoggedOutSendsNothing()
    {
        m_talk->logout();
        QVERIFY(nuvv::sim::engineCalls(m_engine, QStringLiteral("logout")).isEmpty());
    }

    void loginFailurePassesTheCodeOn_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("wrong password") << int(nuvv::NUVV_TALK_ERROR_AUTHENTICATION_FAILED);
        QTest::newRow("disabled") << int(nuvv::NUVV_TALK_ERROR_ACCOUNT_DISABLED);
        QTest::newRow("too many sessions") << int(nuvv::NUVV_TALK_ERROR_MAX_SESSIONS);
    }

    void loginFailurePassesTheCodeOn()
    {
        QFETCH(int, code);
        QSignalSpy failed(m_talk, &talk::Talk::loginFailed);
        QSignalSpy loggedIn(m_talk, &talk::Talk::loggedIn);
        nuvv::sim::failNextLogin(nuvv::NUVV_TALK_ERROR_CODE(code));
        m_talk->login(me, password);
        QVERIFY(failed.wait(5000));
        QCOMPARE(int(failed.at(0).at(0).value<nuvv::NUVV_TALK_ERROR_CODE>()), code);
        QCOMPARE(loggedIn.count(), 0);
        // The steps that follow a login must not run after a failed one.
        QVERIFY(nuvv::sim::engineCalls(m_engine, QStringLiteral("postLoginSetup")).isEmpty());
    }

    // Neither the engine's two API logs nor the client's own log lines hold the
    // password; the engine's logs are readable with the key they were given.
    void passwordStaysOutOfEveryLog()
    {
        QTemporaryDir folder;
        const QString first = folder.filePath(QStringLiteral("xmpp.log"));
        const QString second = folder.filePath(QStringLiteral("talk.log"));
        const QByteArray key = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
        // Opened before the login, so that the login call itself lands in the logs.
        m_talk->openApiLogs(first, second, key, 1048576);
        // The last start-up call is the media engine's first audio options.
        QCOMPARE(operationsSince(m_engine, QStringLiteral("setAudioOptions")).mid(0, 3),
                 (QStringList{QStringLiteral("setApiLogKey"), QStringLiteral("setSecondApiLogFile"),
                              QStringLiteral("setFirstApiLogFile")}));
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("setFirstApiLogFile")).at(0).arguments,
                 (QVariantList{first, quint64(1048576)}));

        capturedMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        // The result is kept and checked only after the old handler is back, since a failing
        // QVERIFY leaves the function at once and would leave the capture installed.
        const bool loggedIn = logIn();
        qInstallMessageHandler(previous);
        QVERIFY(loggedIn);
        m_talk->closeApiLogs();
        // Closing is sent to the engine as an empty path with size 0. last() is needed because the
        // first such call opened the log.
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("setFirstApiLogFile")).last().arguments,
                 (QVariantList{QString(), quint64(0)}));

        // The masked line shows that the login was captured. Without this check and the two on the
        // engine's logs, a search of empty logs would pass.
        QVERIFY(!capturedMessages.filter(QStringLiteral("password=********")).isEmpty());
        const QStringList secondLines = nuvv::sim::readApiLog(second, key);
        const QStringList firstLines = nuvv::sim::readApiLog(first, key);
        QVERIFY(!secondLines.filter(QStringLiteral("login")).isEmpty());
        QVERIFY(!firstLines.filter(me).isEmpty());
        for (const QString& line : capturedMessages + secondLines + firstLines)
            QVERIFY2(!line.contains(password), qPrintable(line));
        // The raw bytes are searched as well, because the lines above show only what readApiLog()
        // decoded.
        for (const QString& path : {first, second}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains(password.toUtf8()));
        }
    }

    void fullApiLogsAskForRotation()
    {
        QTemporaryDir folder;
        QSignalSpy rotate(m_talk, &talk::Talk::rotateAPILogFiles);
        m_talk->openApiLogs(folder.filePath(QStringLiteral("x.log")), folder.filePath(QStringLiteral("t.log")),
                            QByteArray(), 200);
        QVERIFY(logIn());
        // The lines written during the login are enough to reach the limit of 200, so no further
        // traffic is needed.
        QVERIFY(rotate.wait(5000));
    }

    void proxyAndServer_data()
    {
        QTest::addColumn<QNetworkProxy>("proxy");
        QTest::addColumn<QVariantMap>("engineProxy");
        // The engine numbers proxy types differently from Qt: SOCKS5 is 2, HTTP is 1 and none is
        // 3, where Qt has 1, 3 and 2. Passing Qt's value straight through would fail every row.
        QTest::newRow("SOCKS5") << QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("socks.example"), 1080,
                                                 QStringLiteral("ann"), QStringLiteral("pw"))
                                << QVariantMap{{"type", 2}, {"host", "socks.example"}, {"port", 1080},
                                               {"user", "ann"}, {"hasPassword", true}};
        QTest::newRow("HTTP") << QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("web.example"), 3128)
                              << QVariantMap{{"type", 1}, {"host", "web.example"}, {"port", 3128},
                                             {"user", ""}, {"hasPassword", false}};
        QTest::newRow("none") << QNetworkProxy(QNetworkProxy::NoProxy)
                              << QVariantMap{{"type", 3}, {"host", ""}, {"port", 0}, {"user", ""},
                                             {"hasPassword", false}};
    }

    void proxyAndServer()
    {
        QFETCH(QNetworkProxy, proxy);
        QFETCH(QVariantMap, engineProxy);
        m_talk->setProxy(proxy);
        // The host has a letter outside ASCII, so a lossy text conversion on the way to the engine
        // would show.
        m_talk->setServer(QStringLiteral("chät.example"), 5223);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("setProxy")).at(0).arguments.at(0).toMap(),
                 engineProxy);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("setServer")).at(0).arguments,
                 (QVariantList{QStringLiteral("chät.example"), 5223}));
    }

    // The engine's signals hold nodes of its heap; the wrapper gives every one back.
    void destructionReturnsEveryEngineNode()
    {
        // The factory's own blocks must be gone before the baseline is taken. The reset in
        // cleanup() then finds an empty pointer and does nothing.
        m_factory.reset();
        const std::size_t before = nuvv::sim::liveBlockCount();
        {
            talk::Talk talk;
            talk.initialize(QString());
            // Shows that the counter does move, without which the final comparison would prove
            // little.
            QVERIFY(nuvv::sim::liveBlockCount() > before);
            QSignalSpy loggedIn(&talk, &talk::Talk::loggedIn);
            talk.login(me, password);
            QVERIFY(loggedIn.wait(5000));
        }
        // The inner scope has ended, so the spy and then the wrapper are already destroyed when
        // the blocks are counted.
        QCOMPARE(nuvv::sim::liveBlockCount(), before);
    }
};

// The .moc include below is needed because this source file itself defines classes with Q_OBJECT.
NUVV_TEST_GUILESS_MAIN(TestTalkSession)
#include "tst_talksession.moc"

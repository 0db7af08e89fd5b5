/*
 * Runs the accounts controller against a scripted test service and checks its caches, its
 * announcements and the requests it sends during sign-in, user log updates, downloads and uploads.
 * init() gives a test row a new session, database folder and controller plus default answers;
 * signInWithBob() then sets the common starting state, and a test scripts its own answers before
 * it triggers a request. Results come back through network replies, pool jobs and the event loop,
 * so tests wait for a condition and call settleJobs() before they compare final states. cleanup()
 * lets held work finish before the controller goes.
 */
#include "testmain.h"

#include "accountscontroller.h"
#include "accountscontroller_p.h"
#include "logcapture.h"
#include "support/controllers/accountsfixture.h"
#include "support/network/jpegpicture.h"
#include "support/network/signedinsession.h"
#include "util/apppath.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <functional>
#include <memory>

using namespace LocalCache;
using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QByteArray kToken("refresh-token");
const QString kAlice = QStringLiteral("alice");
const QString kRosterPath = QStringLiteral("/v3/account/roster/get-full-roster");
const QString kProfilesPath = QStringLiteral("/v3/account/profile/fetch");
const QString kAvatarsPath = QStringLiteral("/v3/avatar/get-avatars");
const QString kLogPath = QStringLiteral("/v3/user-log/get-log");
const QString kCallRatesPath = QStringLiteral("/v3/talk/call-rates");
const QString kCountriesPath = QStringLiteral("/v1/registration/countries2");
const QString kLanguagesPath = QStringLiteral("/v1/registration/languages");
const QString kUpdateAccountPath = QStringLiteral("/v3/account/registration/update-account");
const QString kPrivacyPath = QStringLiteral("/v1/registration/accounts/id-alice/privacy2");
const QString kOwnNetworkPath = QStringLiteral("/v3/network/size");

QString jid(const QString& user)
{
    return talk::userJid(user);
}

// Serves both reply shapes, lists and objects. A value that is neither becomes an empty object,
// because toObject() gives one for it, so the result is "{}".
QByteArray compact(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Without a timestamp the header is left out altogether instead of being sent empty.
// userLogWithoutTimestampFetchesTheRosterNext() depends on that difference.
TestAnswer jsonAnswer(const QJsonValue& body, const QByteArray& timestamp = QByteArray())
{
    TestAnswer answer = TestAnswer::withStatus(200, compact(body));
    if (!timestamp.isEmpty())
        answer.header("X-Timestamp", timestamp);
    return answer;
}

// Adds the user name and an id to what the account writes itself: "bob" becomes "id-bob", which is
// the id in the path "/v3/network/id-bob/size". A profile made with account() alone serves as the
// case without an id.
QJsonObject profileJson(const QString& user, const QString& firstName)
{
    QJsonObject json = account(user, firstName).toJson();
    json.insert(QStringLiteral("username"), user);
    json.insert(QStringLiteral("id"), QStringLiteral("id-") + user);
    return json;
}

// The content stays an empty object for the avatar entries: such an entry only tells that a
// picture changed and brings no picture with it.
QJsonObject logEntry(const QString& user, const QString& eventType, const QString& operation,
                     const QJsonObject& content = QJsonObject())
{
    return QJsonObject{
        {"actualUser", user},
        {"time", 1544000000123.0},
        {"eventType", eventType},
        {"details", QJsonObject{{"operationType", operation}, {"jsonContent", content}}},
    };
}

// Keeps the order of the request, which the batch test compares with slices of its name list. A
// body that is no JSON object, or has no "usernames", gives an empty list.
QStringList askedNames(const LoggedRequest& request)
{
    QStringList names;
    const QJsonArray asked = QJsonDocument::fromJson(request.body).object().value("usernames").toArray();
    for (const QJsonValue& name : asked)
        names << name.toString();
    return names;
}

// Every asked user has a picture, tagged "e-<user>".
TestAnswer picturesOfAsked(const LoggedRequest& request)
{
    QJsonObject reply;
    for (const QString& name : askedNames(request)) {
        reply.insert(name, QJsonObject{{"avatar", QString::fromLatin1(jpegPicture(Qt::blue).toBase64())},
                                       {"etag", "e-" + name}});
    }
    return jsonAnswer(reply);
}

QString avatarFile(const QString& user)
{
    return QDir(Util::appPath(Util::Avatars)).filePath(user + ".jpg");
}

// A cached picture of `user` with its file in the Avatars folder.
Backend::Avatar storedAvatar(const QString& user, const QString& etag)
{
    // The record and the file have to agree: saveImage() writes the red picture to the Avatars
    // folder and the path it returns goes into the record. Tests then change either side to see
    // what the controller notices.
    Backend::Avatar record(jid(user));
    record.setEtag(etag);
    record.setPath(Backend::Avatar::saveImage(user, Util::appPath(Util::Avatars), jpegPicture(Qt::red)));
    return record;
}

// Two digits with a leading zero: users(45) gives "u00" to "u44", in that order.
QStringList users(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

QStringList jids(const QStringList& names)
{
    QStringList list;
    for (const QString& name : names)
        list << jid(name);
    return list;
}

// Waits up to 15 seconds for a message that contains the text. The capture has to exist before the
// call that causes the message, and a false result means it never came within that time.
bool logged(const NuvvTest::LogCapture& capture, const QString& text)
{
    return QTest::qWaitFor([&] { return !capture.messages().filter(text).isEmpty(); }, 15000);
}

} // namespace

// The service lives as long as the test object, while session, folder and controller are replaced
// for each test row. State that a row leaves in the service, such as a script, therefore lasts
// until it is scripted again.
class TestAccountsRefresh : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstSignInStoresReferenceListsThenSendsTheirTags();
    void userLogEntries_data();
    void userLogEntries();
    void userLogWithoutTimestampFetchesTheRosterNext();
    void refusedUserLogFetchesTheRosterOnce();
    void downloadStrategies_data();
    void downloadStrategies();
    void missingPicturesAreQueuedAgain_data();
    void missingPicturesAreQueuedAgain();
    void downloadsWaitForTheRefreshThenGoInBatches();
    void heldBackJoinKeepsWhatArrivedMeanwhile();
    void lateProfileAnswerKeepsALaterChange();
    void uploadOwnAccount_data();
    void uploadOwnAccount();
    void uploadsInFlightKeepEachOthersChange();
    void networkSizeOfOthersAndOfTheOwnAccount();
    void networkSizeWithoutIdSendsNothing_data();
    void networkSizeWithoutIdSendsNothing();
    void badRepliesLeaveTheCaches_data();
    void badRepliesLeaveTheCaches();
    void picturesThatCannotBeStoredKeepTheOldOne();

private:
    // Looks the private part up on each call, so it also follows a controller that was replaced in
    // the middle of a test. Tests take its mutex before they touch the queues, the started flag or
    // the avatars cache.
    AccountsControllerPrivate* d() const { return AccountsControllerPrivate::get(m_controller.get()); }
    // Alice signed in, Bob cached with a stored picture, the user log at 100.
    void signInWithBob(bool started = true);
    // Bob signed in and Carol's picture known; Carol's profile, fetched as "Carol", passes its
    // check job and waits to be joined until `release` is released; the user log holds `entry`.
    void holdCarolsJoin(QSemaphore* release, QAtomicInt* jobs, const QJsonObject& entry);
    QStringList pendingAvatars() const;
    QStringList pendingAccounts() const;
    // Lets every pool job finish and its watcher report.
    void settleJobs();

    TestService m_service;
    // Answers the picture requests; set before any is sent.
    std::function<TestAnswer(const LoggedRequest&)> m_pictures;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<QTemporaryDir> m_root;
    // Declared last and so destroyed first: the controller holds a plain pointer to the session,
    // and its database file lies in the folder of m_root.
    std::unique_ptr<AccountsController> m_controller;
};

void TestAccountsRefresh::initTestCase()
{
    QVERIFY(startServiceForRequests(m_service));
    // The handler reads m_pictures when a request comes in, not when it is registered. A test can
    // therefore swap the function without touching the service, and init() sets it back to the
    // default for the next row.
    m_service.handle("POST", kAvatarsPath, [this](const LoggedRequest& request) { return m_pictures(request); });
}

void TestAccountsRefresh::init()
{
    // The Avatars folder belongs to the application path and not to m_root, so pictures would
    // otherwise stay behind for the next row and change which files are found missing.
    Util::removePath(Util::Avatars);
    m_session = newSignedInSession(m_service, kToken);
    QVERIFY(m_session);
    // Unscripted reference lists answer empty: nothing to take.
    for (const QString& path : {kCallRatesPath, kCountriesPath, kLanguagesPath})
        m_service.script("GET", path, {TestAnswer::withStatus(200, "{}")});
    // The default log and roster are empty but carry the time stamp 100, the same version that
    // signInWithBob() gives the caches.
    m_service.script("POST", kLogPath, {jsonAnswer(QJsonArray(), "100")});
    m_service.script("GET", kRosterPath, {jsonAnswer(QJsonArray(), "100")});
    m_service.script("POST", kProfilesPath, {jsonAnswer(QJsonArray())});
    m_pictures = picturesOfAsked;
    // Request counts in the tests start from here, without whatever was sent before.
    m_service.clearLog();

    m_root.reset(new QTemporaryDir);
    m_controller.reset(new AccountsController);
    m_controller->setSessionManager(m_session.get());
    // The spy is made before initStorage(), so the signal is caught however early it comes.
    QSignalSpy initialized(m_controller.get(), &AccountsController::storageInitialized);
    m_controller->initStorage(QStringLiteral("alice.db"), m_root->path());
    QVERIFY(initialized.wait(5000));
}

void TestAccountsRefresh::cleanup()
{
    // An observer may refer to locals of the test that has just ended, so it goes first. Stalled
    // answers are released next and the pool is drained, and only then is the controller
    // destroyed, followed by the session it points to.
    m_service.setRequestObserver(nullptr);
    m_service.releaseStalled();
    QThreadPool::globalInstance()->waitForDone(5000);
    m_controller.reset();
    m_session.reset();
    m_root.reset();
}

// Puts the caches at version 100 through the same slots that take real answers. Alice starts with
// a network size of 3, which the upload tests expect to find again. With `started` false the
// controller behaves as before its refresh: downloads are checked and queued, but not sent.
void TestAccountsRefresh::signInWithBob(bool started)
{
    m_controller->onRequestedOwnAccountReceived(signedIn(kAlice, "de", 3, "Alice"));
    Backend::Account bob = account("bob", "Bob");
    // Reading the JSON gives Bob his id "id-bob"; without it a request for his network size would
    // not be sent.
    bob.fromJson(profileJson("bob", "Bob"));
    m_controller->onRequestedAccountsReceived({{jid("bob"), bob}}, 100);
    m_controller->onRequestedAvatarsReceived({{jid("bob"), storedAvatar("bob", "e-bob")}}, 100);
    QMutexLocker locker(&d()->mutex);
    d()->started = started;
}

// Both pointers are captured by the gate, so the caller's semaphore and counter must outlive it.
// The callers set poolJobGate back to null before their locals go.
void TestAccountsRefresh::holdCarolsJoin(QSemaphore* release, QAtomicInt* jobs, const QJsonObject& entry)
{
    signInWithBob();
    // Carol's picture is known, so only her profile is fetched and joined.
    m_controller->onRequestedAvatarsReceived({{jid("carol"), Backend::Avatar(jid("carol"))}}, 100);
    // The check job passes, the join of the profiles waits.
    d()->poolJobGate = [release, jobs] {
        // fetchAndAddOrdered() returns the value before the addition: the first job sees 0 and
        // passes, the second sees 1 and waits, later ones see 2 or more and pass. A counter of 2
        // thus tells the test that the join has reached the gate.
        if (jobs->fetchAndAddOrdered(1) == 1)
            release->acquire();
    };
    // The fetched profile carries the name "Carol", while the log answer has the later time stamp
    // 200. Which of them reaches the cache first is decided by the semaphore.
    m_service.script("POST", kProfilesPath, {jsonAnswer(QJsonArray{profileJson("carol", "Carol")})});
    m_service.script("POST", kLogPath, {jsonAnswer(QJsonArray{entry}, "200")});
}

// Copies the queue while the mutex is held, so the caller compares a fixed state and not a list
// that a job may still change.
QStringList TestAccountsRefresh::pendingAvatars() const
{
    QMutexLocker locker(&d()->mutex);
    return d()->pendingAvatarUsers;
}

QStringList TestAccountsRefresh::pendingAccounts() const
{
    QMutexLocker locker(&d()->mutex);
    return d()->pendingAccountUsers;
}

// Draining the pool is only half of it: the results are handed over through events on this thread,
// and handling one event can post another, hence several rounds. A job still held at a gate would
// use up the five seconds, so it has to be released before.
void TestAccountsRefresh::settleJobs()
{
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Signs in twice on one database file. The first time there is no cached version, so the whole
// roster is fetched and the lists are asked for without a tag; the second time the stored tags go
// out and decide which list is replaced.
void TestAccountsRefresh::firstSignInStoresReferenceListsThenSendsTheirTags()
{
    m_service.script("GET", kRosterPath, {jsonAnswer(QJsonArray{profileJson("bob", "Bob")}, "100")});
    m_service.script("GET", kCallRatesPath,
                     {jsonAnswer(QJsonObject{{"rates", QJsonArray{callRate("DE", 0.2).toJson()}}})
                          .header("ETag", "\"r1\"")});
    m_service.script("GET", kCountriesPath,
                     {jsonAnswer(QJsonObject{{"countryList", QJsonArray{country("DE", "Germany").toJson(),
                                                                        country("AT", "Austria").toJson()}}})
                          .header("ETag", "W/\"c1\"")});
    m_service.script("GET", kLanguagesPath,
                     {jsonAnswer(QJsonObject{{"languageList", QJsonArray{language("de", "Deutsch").toJson()}}})
                          .header("ETag", "\"l1\"")});
    {
        ChangeLog log(m_controller.get());
        m_controller->requestAll(signedIn(kAlice, "de", 3, "Alice"));
        // The three lists may arrive in any order, so the entries are counted together instead of
        // being awaited one by one.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return log.entries.filter("callRates").size() + log.entries.filter("countries").size()
                    + log.entries.filter("languages").size()
                    == 3;
            },
            10000));
        QVERIFY(log.entries.contains("callRates DE"));
        // The service sent Germany before Austria; the announced codes are in alphabetical order.
        QVERIFY(log.entries.contains("countries AT,DE"));
        QVERIFY(log.entries.contains("languages de"));
        QCOMPARE(m_service.requestCount(kRosterPath), 1);
        // Without a cached version there is no time from which a user log could be asked, so the
        // roster request stands alone.
        QCOMPARE(m_service.requestCount(kLogPath), 0);
        for (const QString& path : {kCallRatesPath, kCountriesPath, kLanguagesPath}) {
            QCOMPARE(m_service.requestCount(path), 1);
            QVERIFY(!m_service.requests(path).first().hasHeader("If-None-Match"));
        }
    }
    // The next controller opens the same file, so the first has to report it closed before it is
    // replaced.
    QSignalSpy closed(m_controller.get(), &AccountsController::storageClosed);
    m_controller->closeStorage();
    QVERIFY(closed.wait(5000));

    // The next sign-in, on the stored lists: an equal tag with or without "W/"
    // changes nothing, a new one replaces the whole list.
    m_controller.reset(new AccountsController);
    m_controller->setSessionManager(m_session.get());
    QSignalSpy initialized(m_controller.get(), &AccountsController::storageInitialized);
    m_controller->initStorage(QStringLiteral("alice.db"), m_root->path());
    QVERIFY(initialized.wait(5000));
    // The tag comes back from the database exactly as it was received, with its "W/", and is sent
    // in that form further down.
    QCOMPARE(d()->countriesETag, QByteArray("W/\"c1\""));
    // This answer has status 200 and another list, but its tag W/"r1" equals the stored "r1" apart
    // from the prefix. The list with FR must therefore be passed over, and the rate for DE stays.
    m_service.script("GET", kCallRatesPath,
                     {jsonAnswer(QJsonObject{{"rates", QJsonArray{callRate("FR", 0.3).toJson()}}})
                          .header("ETag", "W/\"r1\"")});
    // A 304 has no list in it; the two stored countries must remain and nothing may be announced.
    m_service.script("GET", kCountriesPath, {TestAnswer::withStatus(304).header("ETag", "\"c1\"")});
    m_service.script("GET", kLanguagesPath,
                     {jsonAnswer(QJsonObject{{"languageList", QJsonArray{language("fr", "Français").toJson()}}})
                          .header("ETag", "\"l2\"")});
    m_service.clearLog();

    NuvvTest::LogCapture capture;
    ChangeLog log(m_controller.get());
    m_controller->requestAll(signedIn(kAlice, "de", 3, "Alice"));
    // Unchanged lists cause no signal to wait for, so their log lines show that the answers were
    // handled. Only then does the absence of an announcement prove anything.
    QVERIFY(logged(capture, "CallRatesRequest received"));
    QVERIFY(logged(capture, "CountriesRequest received"));
    QVERIFY(QTest::qWaitFor([&] { return log.entries.contains("languages fr"); }, 10000));
    QCOMPARE(m_service.requests(kCallRatesPath).first().header("If-None-Match"), QByteArray("\"r1\""));
    QCOMPARE(m_service.requests(kCountriesPath).first().header("If-None-Match"), QByteArray("W/\"c1\""));
    QCOMPARE(m_service.requests(kLanguagesPath).first().header("If-None-Match"), QByteArray("\"l1\""));
    QVERIFY(log.entries.filter("callRates").isEmpty());
    QVERIFY(log.entries.filter("countries").isEmpty());
    QCOMPARE(m_controller->callRateInfo("DE").country(), QString("DE"));
    QCOMPARE(m_controller->countries().size(), 2);
    // "de" is gone: a list with a new tag replaces the old one and is not merged into it.
    QCOMPARE(m_controller->languages().keys(), QStringList{"fr"});
    QCOMPARE(d()->languagesETag, QByteArray("\"l2\""));
}

// `announced` is the exact sequence of change signals and `picturesAsked` the users named in the
// one picture request. An empty list means that no signal, or no request, may occur.
void TestAccountsRefresh::userLogEntries_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<QStringList>("picturesAsked");

    // Carol has no cached picture, so her new profile leads to a picture request, and the second
    // announcement comes once that is answered.
    QTest::newRow("profile added for another user")
        << logEntry("carol", "PROFILE", "ADDED", profileJson("carol", "Carol"))
        << QStringList{"accounts " + jid("carol"), "avatars " + jid("carol")} << QStringList{"carol"};
    QTest::newRow("avatar deleted") << logEntry("bob", "AVATAR", "DELETED") << QStringList{"avatars " + jid("bob")}
                                    << QStringList();
    QTest::newRow("own profile") << logEntry(kAlice, "PROFILE", "UPDATED", profileJson(kAlice, "Alicia"))
                                 << QStringList{"ownAccount"} << QStringList();
    // An operation that is not understood changes nothing in the caches, yet the version must
    // still move on to 200. The same entry would otherwise be fetched again with the next log.
    QTest::newRow("unknown operation") << logEntry("bob", "AVATAR", "RENAMED") << QStringList() << QStringList();
    QTest::newRow("operation UNKNOWN") << logEntry("bob", "PROFILE", "UNKNOWN", profileJson("bob", "Robert"))
                                       << QStringList() << QStringList();
}

void TestAccountsRefresh::userLogEntries()
{
    QFETCH(QJsonObject, entry);
    QFETCH(QStringList, announced);
    QFETCH(QStringList, picturesAsked);

    signInWithBob();
    m_service.script("POST", kLogPath, {jsonAnswer(QJsonArray{entry}, "200")});
    ChangeLog log(m_controller.get());
    m_controller->requestUserLog();
    // The version is the one thing that changes in all rows, including those that announce
    // nothing. Announcements that follow later, such as Carol's picture, are awaited separately.
    QVERIFY(QTest::qWaitFor([&] { return d()->version(d()->accountsVersion) == 200; }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return log.entries.size() >= announced.size(); }, 10000));
    // Gives surplus signals the time to appear, so that the exact comparison below can catch them.
    settleJobs();
    QCOMPARE(log.entries, announced);
    QCOMPARE(d()->version(d()->avatarsVersion), 200ull);
    // The log is asked from the cached version on, which is the 100 set by signInWithBob().
    QCOMPARE(QJsonDocument::fromJson(m_service.requests(kLogPath).first().body).object().value("startTime").toInt(),
             100);

    const QList<LoggedRequest> pictures = m_service.requests(kAvatarsPath);
    QCOMPARE(pictures.size(), picturesAsked.isEmpty() ? 0 : 1);
    if (!picturesAsked.isEmpty())
        QCOMPARE(askedNames(pictures.first()), picturesAsked);

    const QString row = QTest::currentDataTag();
    if (row == "profile added for another user") {
        QCOMPARE(m_controller->account(jid("carol")).firstName(), QString("Carol"));
        QCOMPARE(m_controller->avatar(jid("carol")).etag(), QString("e-carol"));
    } else if (row == "avatar deleted") {
        // A user without a cached picture yields a record with an empty user name, which is how
        // the deleted entry is recognised. Its file has to go together with the record.
        QVERIFY(m_controller->avatar(jid("bob")).userName().isEmpty());
        QVERIFY(!QFile::exists(avatarFile("bob")));
    } else if (row == "own profile") {
        // The entry updates the profile part of the own account only. The token must survive the
        // merge, and Alice must not turn up among the contacts.
        QCOMPARE(m_controller->account(jid(kAlice)).firstName(), QString("Alicia"));
        QCOMPARE(m_controller->ownAccount().token(), QString("token"));
        QVERIFY(!m_controller->accounts().contains(jid(kAlice)));
    } else {
        // Both rows with an unusable operation end here. One of them carries the name "Robert",
        // which must not reach the cache.
        QCOMPARE(m_controller->account(jid("bob")).firstName(), QString("Bob"));
        QVERIFY(QFile::exists(avatarFile("bob")));
    }
}

// A log answer without a time stamp gives no point to continue from, so both versions fall back to
// 0. The next call finds version 0 and asks for the roster in place of the log.
void TestAccountsRefresh::userLogWithoutTimestampFetchesTheRosterNext()
{
    signInWithBob();
    m_service.script("POST", kLogPath, {jsonAnswer(QJsonArray())});
    m_service.script("GET", kRosterPath, {jsonAnswer(QJsonArray{profileJson("bob", "Bob")}, "300")});
    m_controller->requestUserLog();
    QVERIFY(QTest::qWaitFor([&] { return d()->version(d()->accountsVersion) == 0; }, 10000));
    QCOMPARE(d()->version(d()->avatarsVersion), 0ull);

    m_controller->requestUserLog();
    QVERIFY(QTest::qWaitFor([&] { return d()->version(d()->accountsVersion) == 300; }, 10000));
    // Still one log request after two calls: the second call went straight to the roster and took
    // its version 300.
    QCOMPARE(m_service.requestCount(kLogPath), 1);
    QCOMPARE(m_service.requestCount(kRosterPath), 1);
}

// The service answers the log with 422 and a body that looks like a usable log. Zoe's entry in it
// must be ignored, and the same call goes on to fetch the roster, without asking for the log a
// second time.
void TestAccountsRefresh::refusedUserLogFetchesTheRosterOnce()
{
    signInWithBob();
    m_service.script("POST", kLogPath,
                     {TestAnswer::withStatus(
                         422, compact(QJsonArray{logEntry("zoe", "PROFILE", "ADDED", profileJson("zoe", "Zoe"))}))});
    m_service.script("GET", kRosterPath, {jsonAnswer(QJsonArray{profileJson("dan", "Dan")}, "300")});
    ChangeLog log(m_controller.get());
    m_controller->requestUserLog();
    // signInWithBob() caches no picture for Alice, so her picture is fetched in the course of this
    // refresh and its announcement can be waited for.
    QVERIFY(QTest::qWaitFor([&] { return log.entries.contains("ownAvatar"); }, 10000));
    settleJobs();

    QCOMPARE(m_service.requestCount(kLogPath), 1);
    QCOMPARE(m_service.requestCount(kRosterPath), 1);
    // The roster replaces the profiles; the refused log merged nothing.
    QCOMPARE(m_controller->accounts().keys(), QStringList{jid("dan")});
    QCOMPARE(d()->version(d()->accountsVersion), 300ull);
    QCOMPARE(askedNames(m_service.requests(kAvatarsPath).first()), QStringList{kAlice});
    QCOMPARE(m_controller->ownAvatar().etag(), QString("e-alice"));
}

// Names the users expected in the two queues. Each force flag affects one queue only, while a user
// missing from both caches is put in both without being forced.
void TestAccountsRefresh::downloadStrategies_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("strategy");
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<QStringList>("avatars");

    QTest::newRow("cached, no force") << "bob" << 0 << QStringList() << QStringList();
    QTest::newRow("ForceAccounts") << "bob" << int(AccountsController::ForceAccounts) << QStringList{"bob"}
                                   << QStringList();
    QTest::newRow("ForceAvatars") << "bob" << int(AccountsController::ForceAvatars) << QStringList()
                                  << QStringList{"bob"};
    QTest::newRow("not cached") << "carol" << int(AccountsController::StoreInMemory) << QStringList{"carol"}
                                << QStringList{"carol"};
}

void TestAccountsRefresh::downloadStrategies()
{
    QFETCH(QString, user);
    QFETCH(int, strategy);
    QFETCH(QStringList, accounts);
    QFETCH(QStringList, avatars);

    // Before the refresh the checks run and queue, and nothing leaves.
    signInWithBob(false);
    // The check runs in a pool job, so the queues can be compared only after settleJobs().
    m_controller->downloadProfiles({jid(user)}, AccountsController::StoringStrategy(strategy));
    settleJobs();
    QCOMPARE(pendingAccounts(), accounts);
    QCOMPARE(pendingAvatars(), avatars);
    QCOMPARE(m_service.requests().size(), 0);
}

// A cached picture is asked for again when its record has a tag but no readable file stands behind
// it. The file must match by its full name, so bobby.jpg does not count as Bob's. An empty tag
// means there is no picture to miss.
void TestAccountsRefresh::missingPicturesAreQueuedAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("avatars");

    QTest::newRow("file kept") << "none" << QStringList();
    QTest::newRow("file deleted") << "delete" << QStringList{"bob"};
    QTest::newRow("bobby.jpg beside the missing bob.jpg") << "bobby" << QStringList{"bob"};
    QTest::newRow("file no picture") << "garbage" << QStringList{"bob"};
    QTest::newRow("empty tag, no file") << "untagged" << QStringList();
}

void TestAccountsRefresh::missingPicturesAreQueuedAgain()
{
    QFETCH(QString, change);
    QFETCH(QStringList, avatars);

    signInWithBob(false);
    // The file is removed in all rows but "file kept". The "garbage" row then writes a new one
    // under the same name, which exists but cannot be read as a picture.
    if (change != "none")
        QVERIFY(QFile::remove(avatarFile("bob")));
    if (change == "bobby")
        QCOMPARE(Backend::Avatar::saveImage("bobby", Util::appPath(Util::Avatars), jpegPicture(Qt::green)),
                 avatarFile("bobby"));
    if (change == "garbage") {
        QFile file(avatarFile("bob"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    // Replaces Bob's record by one without tag and path, so the missing file is as it should be
    // and nothing is queued.
    if (change == "untagged")
        m_controller->onRequestedAvatarsReceived({{jid("bob"), Backend::Avatar(jid("bob"))}}, 100);

    // Whatever the call names, the whole cache is checked.
    m_controller->downloadProfiles({}, AccountsController::StoringStrategy());
    settleJobs();
    QCOMPARE(pendingAvatars(), avatars);
    QVERIFY(pendingAccounts().isEmpty());
}

// Queues 45 users before the refresh and follows them out: one request takes all the profiles,
// while pictures go in groups of at most 20, here 20, 20 and 5. A group is asked for only after
// the one before it was merged.
void TestAccountsRefresh::downloadsWaitForTheRefreshThenGoInBatches()
{
    signInWithBob(false);
    QAtomicInt merged;
    QObject counter;
    // `counter` is the context of the connection and is destroyed before `merged`, so the lambda
    // cannot run after the number is gone. The number is atomic because the observer may read it
    // from another thread.
    connect(m_controller.get(), &AccountsController::avatarsChanged, &counter, [&merged] { merged.ref(); });
    QMutex seenMutex;
    QList<int> mergedWhenAsked;
    // Notes for each picture request how many groups were already merged. The result 0, 1, 2 shows
    // that no two groups were under way together.
    m_service.setRequestObserver([&](const LoggedRequest& request) {
        if (request.path == kAvatarsPath) {
            QMutexLocker locker(&seenMutex);
            mergedWhenAsked << merged.loadAcquire();
        }
    });
    // Only one of the 45 profiles is answered. The other users must not be asked for again, which
    // the count of one profile request confirms.
    m_service.script("POST", kProfilesPath, {jsonAnswer(QJsonArray{profileJson("u00", "U")})});

    const QStringList names = users(45);
    m_controller->downloadProfiles(jids(names), AccountsController::StoreInDatabase);
    settleJobs();
    QCOMPARE(m_service.requests().size(), 0);
    QCOMPARE(pendingAvatars().size(), 45);

    NuvvTest::LogCapture capture;
    m_controller->requestAll(signedIn(kAlice, "de", 3, "Alice"));
    QVERIFY(QTest::qWaitFor([&] { return merged.loadAcquire() == 3; }, 15000));
    settleJobs();

    const QList<LoggedRequest> profiles = m_service.requests(kProfilesPath);
    QCOMPARE(profiles.size(), 1);
    QCOMPARE(askedNames(profiles.first()), names);
    const QList<LoggedRequest> pictures = m_service.requests(kAvatarsPath);
    QCOMPARE(pictures.size(), 3);
    QCOMPARE(askedNames(pictures.at(0)), names.mid(0, 20));
    QCOMPARE(askedNames(pictures.at(1)), names.mid(20, 20));
    QCOMPARE(askedNames(pictures.at(2)), names.mid(40));
    {
        QMutexLocker locker(&seenMutex);
        QCOMPARE(mergedWhenAsked, (QList<int>{0, 1, 2}));
    }
    const QStringList batches = capture.messages().filter("to download left...");
    QCOMPARE(batches.size(), 3);
    // The second number is what remains after the group has been taken: 45 - 20 = 25, 25 - 20 = 5,
    // 5 - 5 = 0.
    QVERIFY(batches.at(0).endsWith("20 out of 25 to download left..."));
    QVERIFY(batches.at(1).endsWith("20 out of 5 to download left..."));
    QVERIFY(batches.at(2).endsWith("5 out of 0 to download left..."));
    // The wait comes between groups and not after the last one, so three groups give two such
    // messages.
    QCOMPARE(capture.messages().filter("Requesting next bunch of avatars in ").size(), 2);
    // u44 is the last name of the third group, so its tag shows that the end of the queue was
    // merged too.
    QCOMPARE(m_controller->avatar(jid("u44")).etag(), QString("e-u44"));
    QCOMPARE(m_controller->account(jid("u00")).firstName(), QString("U"));
}

// Carol's fetched profile is held just before its join while the user log brings Dan. The join has
// to add to the cache as it is when the join is applied; putting back a copy from before would
// lose Dan.
void TestAccountsRefresh::heldBackJoinKeepsWhatArrivedMeanwhile()
{
    QSemaphore release;
    QAtomicInt jobs;
    holdCarolsJoin(&release, &jobs, logEntry("dan", "PROFILE", "UPDATED", profileJson("dan", "Dan")));

    QSignalSpy changed(m_controller.get(), &AccountsController::accountsChanged);
    m_controller->downloadProfiles({jid("carol")}, AccountsController::StoreInMemory);
    // With two jobs counted, the join stands at the gate, so Dan's entry is certain to arrive in
    // between.
    QVERIFY(QTest::qWaitFor([&] { return jobs.loadAcquire() == 2; }, 10000));

    m_controller->requestUserLog();
    QVERIFY(QTest::qWaitFor([&] { return m_controller->containsAccount(jid("dan")); }, 10000));
    release.release();
    QVERIFY(QTest::qWaitFor([&] { return m_controller->containsAccount(jid("carol")); }, 10000));
    settleJobs();

    // The gate holds pointers to the locals of this test. It is taken away after the jobs have
    // settled and before those locals are destroyed.
    d()->poolJobGate = nullptr;
    QCOMPARE(sorted(m_controller->accounts().keys()), sorted({jid("bob"), jid("carol"), jid("dan")}));
    // The join announces the one profile it added, not Dan, who was announced with the log.
    QCOMPARE(changed.last().first().toStringList(), QStringList{jid("carol")});
}

// A profile asked for before the user log told of a later change, and answered after it,
// leaves the later name in place.
void TestAccountsRefresh::lateProfileAnswerKeepsALaterChange()
{
    QSemaphore release;
    QAtomicInt jobs;
    // The same user comes from both sides: the fetched answer says "Carol", the log says
    // "Caroline". The log is merged first, and the older answer is let through after it.
    holdCarolsJoin(&release, &jobs, logEntry("carol", "PROFILE", "UPDATED", profileJson("carol", "Caroline")));

    m_controller->downloadProfiles({jid("carol")}, AccountsController::StoreInMemory);
    QVERIFY(QTest::qWaitFor([&] { return jobs.loadAcquire() == 2; }, 10000));
    m_controller->requestUserLog();
    QVERIFY(QTest::qWaitFor([&] { return m_controller->account(jid("carol")).firstName() == "Caroline"; }, 10000));
    release.release();
    // An answer that is passed over need not announce anything, so the pool is drained instead of
    // waiting for a signal.
    settleJobs();

    d()->poolJobGate = nullptr;
    QCOMPARE(m_controller->account(jid("carol")).firstName(), QString("Caroline"));
}

void TestAccountsRefresh::uploadOwnAccount_data()
{
    QTest::addColumn<int>("status");

    QTest::newRow("accepted") << 200;
    QTest::newRow("refused") << 400;
}

// Edits the own profile and sends it. The new name enters the cache only when the service accepts
// it; a refusal leaves "Alice" and reports uploadFailed. Token and privacy settings must stay the
// same either way.
void TestAccountsRefresh::uploadOwnAccount()
{
    QFETCH(int, status);

    signInWithBob();
    const Backend::OwnAccount before = m_controller->ownAccount();
    m_service.script("POST", kUpdateAccountPath, {TestAnswer::withStatus(status, "{}")});
    Backend::Account edited = m_controller->account(jid(kAlice));
    edited.setFirstName(QStringLiteral("Ally"));
    // The network size is not for the client to change: the 0 set here must not replace the cached
    // 3, even when the upload is accepted.
    edited.setNetworkSize(0);

    ChangeLog log(m_controller.get());
    m_controller->uploadOwnAccount(edited);
    QVERIFY(QTest::qWaitFor([&] { return !log.entries.isEmpty(); }, 15000));
    settleJobs();

    const Backend::OwnAccount after = m_controller->ownAccount();
    QCOMPARE(after.token(), before.token());
    QCOMPARE(after.privacySettings(), before.privacySettings());
    QCOMPARE(m_controller->account(jid(kAlice)).networkSize(), 3);
    if (status == 200) {
        QCOMPARE(log.entries, QStringList{"ownAccount"});
        QCOMPARE(m_controller->account(jid(kAlice)).firstName(), QString("Ally"));
    } else {
        QCOMPARE(log.entries, QStringList{"uploadFailed"});
        QCOMPARE(m_controller->account(jid(kAlice)).firstName(), QString("Alice"));
    }
}

// Holds both answers back until both uploads are on their way. Each answer may then change only
// its own part of the current own account; writing back a full copy taken at sending time would
// undo the other upload.
void TestAccountsRefresh::uploadsInFlightKeepEachOthersChange()
{
    signInWithBob();
    TestAnswer held = TestAnswer::withStatus(200, "{}");
    held.stall = true;
    m_service.script("POST", kUpdateAccountPath, {held});
    m_service.script("PUT", kPrivacyPath, {held});
    const Backend::OwnAccount::PrivacySettings privacy{
        {Backend::OwnAccount::PrivateSettings::emailSettings, Backend::OwnAccount::FRIENDS}};
    // This copy is taken before the privacy upload starts, so it knows nothing of the settings
    // changed there.
    Backend::Account edited = m_controller->account(jid(kAlice));
    edited.setFirstName(QStringLiteral("Ally"));

    // The settings sent change; those not sent stay as they were.
    Backend::OwnAccount::PrivacySettings expected = m_controller->ownAccount().privacySettings();
    expected.insert(Backend::OwnAccount::PrivateSettings::emailSettings, Backend::OwnAccount::FRIENDS);
    QSignalSpy changed(m_controller.get(), &AccountsController::ownAccountChanged);
    m_controller->uploadPrivacySettings(privacy);
    m_controller->uploadOwnAccount(edited);
    // The sum reaches 2 only when both requests have arrived, as each is sent once. Releasing the
    // answers earlier could let one upload finish before the other began.
    QVERIFY(QTest::qWaitFor(
        [&] { return m_service.requestCount(kUpdateAccountPath) + m_service.requestCount(kPrivacyPath) == 2; },
        10000));
    m_service.releaseStalled();
    // Two announcements, one for each answer, in whichever order they come.
    QVERIFY(QTest::qWaitFor([&] { return changed.size() == 2; }, 10000));

    QCOMPARE(m_controller->ownAccount().privacySettings(), expected);
    QCOMPARE(m_controller->account(jid(kAlice)).firstName(), QString("Ally"));
    QCOMPARE(m_controller->account(jid(kAlice)).networkSize(), 3);
}

// Other users are asked for by id, the own account through a path without one. Both results are
// announced through accountsChanged, although the own account is kept apart from the contacts.
void TestAccountsRefresh::networkSizeOfOthersAndOfTheOwnAccount()
{
    signInWithBob();
    m_service.script("GET", "/v3/network/id-bob/size", {jsonAnswer(QJsonObject{{"totalNumber", 12}, {"delta", 1}})});
    m_service.script("GET", kOwnNetworkPath, {jsonAnswer(QJsonObject{{"totalNumber", 42}, {"delta", 2}})});

    QSignalSpy changed(m_controller.get(), &AccountsController::accountsChanged);
    m_controller->requestNetworkSize(jid("bob"));
    QVERIFY(changed.wait(10000));
    QCOMPARE(changed.last().first().toStringList(), QStringList{jid("bob")});
    // The size is totalNumber as it stands; the delta of 1 is not added to the 12.
    QCOMPARE(m_controller->account(jid("bob")).networkSize(), 12);
    QCOMPARE(m_controller->account(jid("bob")).firstName(), QString("Bob"));

    m_controller->requestNetworkSize(jid(kAlice));
    QVERIFY(changed.wait(10000));
    QCOMPARE(m_service.requestCount(kOwnNetworkPath), 1);
    QCOMPARE(m_controller->account(jid(kAlice)).networkSize(), 42);
    // Alice's size went to the own account, and no contact entry was created for her.
    QCOMPARE(m_controller->accounts().keys(), QStringList{jid("bob")});
    // A later own account from the service keeps the size.
    Backend::Account edited = m_controller->account(jid(kAlice));
    m_service.script("POST", kUpdateAccountPath, {TestAnswer::withStatus(200, "{}")});
    QSignalSpy own(m_controller.get(), &AccountsController::ownAccountChanged);
    m_controller->uploadOwnAccount(edited);
    QVERIFY(own.wait(10000));
    QCOMPARE(m_controller->account(jid(kAlice)).networkSize(), 42);
}

// Without an id no path can be built for the request. The id is missing because the user is not
// cached, because the profile came without one, or because no user was named.
void TestAccountsRefresh::networkSizeWithoutIdSendsNothing_data()
{
    QTest::addColumn<QString>("user");

    QTest::newRow("unknown JID") << "zoe";
    QTest::newRow("profile without id") << "carol";
    QTest::newRow("empty JID") << "";
}

void TestAccountsRefresh::networkSizeWithoutIdSendsNothing()
{
    QFETCH(QString, user);

    signInWithBob();
    // account() alone gives Carol a cached profile but no id, unlike profileJson().
    m_controller->onRequestedAccountsReceived({{jid("carol"), account("carol", "Carol")}}, 100);
    m_service.script("GET", kOwnNetworkPath, {jsonAnswer(QJsonObject{{"totalNumber", 42}})});
    QSignalSpy changed(m_controller.get(), &AccountsController::accountsChanged);
    m_controller->requestNetworkSize(user.isEmpty() ? QString() : jid(user));
    // A request after it: once it is answered, nothing else went out before.
    m_controller->requestNetworkSize(jid(kAlice));
    QVERIFY(changed.wait(10000));
    QCOMPARE(m_service.requests().size(), 1);
    QCOMPARE(m_service.requests().first().path, kOwnNetworkPath);
    // Asking for an unknown user must not leave an empty profile in the cache either.
    QVERIFY(!m_controller->containsAccount(jid("zoe")));
}

// A row names the call, the answer it gets and the log line that shows the answer was handled. The
// line is what the test waits for, since an ignored reply gives no signal.
void TestAccountsRefresh::badRepliesLeaveTheCaches_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("roster, malformed JSON") << "roster" << QByteArray("GET") << kRosterPath << 200
                                            << QByteArray("[{\"username\": ") << false
                                            << "Roster reply without profiles and time stamp ignored";
    QTest::newRow("roster, HTTP 500") << "roster" << QByteArray("GET") << kRosterPath << 500 << QByteArray()
                                      << false << "Roster retrieval failed";
    // Status and body would be acceptable here. Only the held answer makes the request fail, so
    // the row tests the time limit and nothing else.
    QTest::newRow("roster, time-out") << "roster" << QByteArray("GET") << kRosterPath << 200 << QByteArray("[]")
                                      << true << "timeout";
    QTest::newRow("user log, HTTP 500") << "user log" << QByteArray("POST") << kLogPath << 500 << QByteArray()
                                        << false << "UserLogRequest retrieval failed";
    QTest::newRow("countries, malformed JSON") << "countries" << QByteArray("GET") << kCountriesPath << 200
                                               << QByteArray("{\"countryList\": [") << false
                                               << "CountriesRequest reply without entries ignored";
    QTest::newRow("network size, malformed JSON") << "network size" << QByteArray("GET") << "/v3/network/id-bob/size"
                                                  << 200 << QByteArray("{\"totalNumber\"") << false
                                                  << "NetworkSizeRequest reply without a size ignored";
    QTest::newRow("avatars, malformed JSON") << "avatars" << QByteArray("POST") << kAvatarsPath << 200
                                             << QByteArray("{\"bob\": {\"avatar\": ") << false << "Avatars failed";
    QTest::newRow("avatars, not an object") << "avatars" << QByteArray("POST") << kAvatarsPath << 200
                                            << QByteArray("[{\"bob\": {}}]") << false << "Avatars failed";
    // The reply is an object, but the entry for Bob is a string. It counts as a failure of the
    // reply and not as a deleted picture.
    QTest::newRow("avatars, entry not an object") << "avatars" << QByteArray("POST") << kAvatarsPath << 200
                                                  << QByteArray("{\"bob\": \"gone\"}") << false << "Avatars failed";
    QTest::newRow("avatars, HTTP 500") << "avatars" << QByteArray("POST") << kAvatarsPath << 500 << QByteArray()
                                       << false << "Avatars failed";
}

void TestAccountsRefresh::badRepliesLeaveTheCaches()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, stall);
    QFETCH(QString, logLine);

    signInWithBob();
    // Gives the countries a known list and tag, so that a change of either can be seen.
    m_controller->onRequestedCountriesInfoReceived({{"DE", country("DE", "Germany")}}, "\"c1\"");
    // The answer carries a new tag in each row. Were the tag kept from a countries reply without
    // entries, the next request would send it, and a 304 would then leave the old list in place
    // for good.
    TestAnswer answer = TestAnswer::withStatus(status, body).header("ETag", "\"c2\"");
    answer.stall = stall;
    // The pictures have a handler of their own: a script would outlive the test.
    if (call == "avatars")
        m_pictures = [answer](const LoggedRequest&) { return answer; };
    else
        m_service.script(method, path, {answer});
    // A copy from before the call; its path is compared with the cached one at the end.
    const Backend::Avatar bobPicture = m_controller->avatar(jid("bob"));

    NuvvTest::LogCapture capture;
    ChangeLog log(m_controller.get());
    if (call == "roster")
        m_controller->requestRosterFromServer();
    else if (call == "user log")
        m_controller->requestUserLog();
    else if (call == "countries")
        m_controller->requestCountriesInfoFromServer();
    else if (call == "avatars")
        m_controller->downloadProfiles({jid("bob")}, AccountsController::ForceAvatars);
    else
        m_controller->requestNetworkSize(jid("bob"));
    QVERIFY(logged(capture, logLine));
    settleJobs();

    // Nothing may be announced, and the checks below go through the caches one after another: a
    // bad reply to one request must not disturb the others either.
    QVERIFY(log.entries.isEmpty());
    QCOMPARE(m_controller->accounts().keys(), QStringList{jid("bob")});
    QCOMPARE(m_controller->account(jid("bob")).networkSize(), Backend::Account().networkSize());
    QCOMPARE(m_controller->countries().keys(), QStringList{"DE"});
    QCOMPARE(d()->countriesETag, QByteArray("\"c1\""));
    // The version stays at 100, so the next user log starts from the same point and misses
    // nothing.
    QCOMPARE(d()->version(d()->accountsVersion), 100ull);
    {
        QMutexLocker locker(&d()->mutex);
        QCOMPARE(d()->avatarsCache.keys(), QStringList{jid("bob")});
    }
    QCOMPARE(m_controller->avatar(jid("bob")).etag(), QString("e-bob"));
    QCOMPARE(m_controller->avatar(jid("bob")).path(), bobPicture.path());
    QVERIFY(QFile::exists(avatarFile("bob")));
}

// The reply is well formed, but none of its entries can be stored: Bob's data is no picture, and
// the other two names contain a path separator and were not asked for. Bob's old record and file
// must stay as they were.
void TestAccountsRefresh::picturesThatCannotBeStoredKeepTheOldOne()
{
    signInWithBob();
    QFile file(avatarFile("bob"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray oldPicture = file.readAll();
    file.close();
    const QString outside = QDir(Util::appPath(Util::Avatars)).filePath("../evil.jpg");
    // A file left there by an earlier run would make the check at the end fail for the wrong
    // reason.
    QFile::remove(outside);

    m_pictures = [](const LoggedRequest&) {
        const QString picture = QString::fromLatin1(jpegPicture(Qt::green).toBase64());
        return jsonAnswer(QJsonObject{
            {"bob", QJsonObject{{"avatar", QString::fromLatin1(QByteArray("no picture").toBase64())},
                                {"etag", "e-new"}}},
            {"../evil", QJsonObject{{"avatar", picture}, {"etag", "e-evil"}}},
            {"a/b", QJsonObject{{"avatar", picture}, {"etag", "e-ab"}}},
        });
    };
    NuvvTest::LogCapture capture;
    QSignalSpy changed(m_controller.get(), &AccountsController::avatarsChanged);
    m_controller->downloadProfiles({jid("bob")}, AccountsController::ForceAvatars);
    // The reply as a whole counts as received, as it is a proper object; its entries are turned
    // down one by one.
    QVERIFY(logged(capture, "Avatars received"));
    settleJobs();
    // Nothing usable arrived: nothing to announce.
    QCOMPARE(changed.size(), 0);

    QVERIFY(file.open(QIODevice::ReadOnly));
    // Comparing the bytes shows that the old file was not emptied or half overwritten by the
    // attempt to store the new data.
    QCOMPARE(file.readAll(), oldPicture);
    QCOMPARE(m_controller->avatar(jid("bob")).etag(), QString("e-bob"));
    QVERIFY(!QFile::exists(outside));
    // Bob's file is still the only one in the folder, so neither "../evil" nor "a/b" was stored
    // there under a changed name.
    QCOMPARE(QDir(Util::appPath(Util::Avatars)).entryList(QDir::Files), QStringList{"bob.jpg"});
}

NUVV_TEST_MAIN(TestAccountsRefresh)
#include "tst_accountsrefresh.moc"

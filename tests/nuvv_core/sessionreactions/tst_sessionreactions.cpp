/*
 * Signs a simulated user in and checks what the session's changes set going in the Factory: which
 * requests go out and in what order, what the controllers take from the settings, and what is
 * emptied or closed at the end. A test builds its own Factory, often with a hook that prepares it
 * before the login, then drives it through the session, the simulated engine or the signals of
 * Talk. Requests are read from a RequestRecorder on the session manager, which has to exist before
 * the requests it should see. Much of the work arrives later, from the thread pool or the event
 * loop, so the order of emitting, waiting and comparing matters in nearly every test.
 */
#include "signedin.h"
#include "support/core/phonecontact.h"
#include "support/core/requestrecorder.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "audio/audioplayer.h"
#include "backend/ownaccount.h"
#include "birthdaycontroller.h"
#include "emoticoncontroller.h"
#include "giphystickersmanager.h"
#include "logrotator.h"
#include "models/combinedearningsmodel.h"
#include "models/giphystickersmodel.h"
#include "myzubbcontroller.h"
#include "settings/settings.h"
#include "stickerscontroller.h"
#include "talk/contactinfo.h"
#include "util/apppath.h"
#include "util/timing.h"
#include "walletcontroller.h"

#include "nuvv/sim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QStandardItem>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

using NuvvTest::RequestRecorder;

namespace {

// The account that signs in. Its first part turns up alone further down, as the user name in the
// settings and in the cache file name "me.db".
const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");

// What the own account sets going, in this order, before the session is up.
const QStringList ownAccountRequests = {
    QStringLiteral("CallRatesRequest"),
    QStringLiteral("BalanceRequest"),
    QStringLiteral("EarningsBalanceRequest"),
    QStringLiteral("EarningsHistoryRequest"),
    QStringLiteral("NetworkSizeRequest"),
    QStringLiteral("CombinedEarningsRequest"),
    QStringLiteral("DoGoodStatusRequest"),
    QStringLiteral("MyZubbNewNotificationsCountRequest"),
    QStringLiteral("MyZubbNotificationsSearchRequest"),
    QStringLiteral("AnalyticsPersonalProfileEventRequest"),
    QStringLiteral("AnalyticsClientEventRequest"),
};

// What every Connected asks for again, in this order.
const QStringList connectedRequests = {
    QStringLiteral("CombinedEarningsRequest"),
    QStringLiteral("DoGoodStatusRequest"),
    QStringLiteral("BalanceRequest"),
    QStringLiteral("EarningsBalanceRequest"),
    QStringLiteral("EarningsHistoryRequest"),
    QStringLiteral("NetworkSizeRequest"),
    QStringLiteral("MyZubbNewNotificationsCountRequest"),
    QStringLiteral("MyZubbNotificationsSearchRequest"),
};

// The user log comes as a whole roster the first time and as changes afterwards.
const QStringList userLogRequests = {QStringLiteral("RosterRequest"), QStringLiteral("UserLogRequest")};

// Keeps the first of equal names and their order. The 11 requests of the own account and the 8 of
// Connected come to 19 names but only 11 different ones, as the 8 are all among the 11.
QStringList unique(QStringList names)
{
    names.removeDuplicates();
    return names;
}

// Records the alerts instead of playing them.
class RecordingAudioPlayer : public AudioPlayer
{
public:
    RecordingAudioPlayer()
        : AudioPlayer(nullptr)
    {
    }

    // Takes down every call, whether or not the alert is enabled in the list the player was given.
    void playAlert(AlertSound::Type type) override { sounds.append(type); }

    // In the order of the calls, with repeats kept, so comparing the whole list also catches a
    // sound asked for twice.
    QList<AlertSound::Type> sounds;
};

// Reaches the timer through the object tree. This holds as long as the controller has a single
// QTimer below it; with none the result is null, and the callers use it without asking.
QTimer* birthdayTimer(const Factory& factory)
{
    return factory.birthdayController()->findChild<QTimer*>();
}

// Waits for the temporary-folder removals the locator runs on the thread pool.
bool removalsDone(const Factory& factory)
{
    // A removal counts as running while its watcher is a child of the factory. The wait runs the
    // event loop, which the watchers need to report and go. With no watcher it returns true at
    // once, so a refused removal passes too; after five seconds it gives false.
    return QTest::qWaitFor([&factory] { return factory.findChildren<QFutureWatcherBase*>().isEmpty(); }, 5000);
}

void writeFile(const QString& path)
{
    // The folders have to exist first, since QFile creates the file but not the path to it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failure here leaves only this helper; the calling test is marked as failed but runs on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept");
}

// The files this process holds open.
QStringList openFiles()
{
    QStringList files;
    // Linux shows each open descriptor of the process here as a link to its file. Without /proc
    // the list is empty and holdsOpen() answers false.
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // System is needed for descriptors whose link leads to no file on disk, such as sockets and
    // pipes; they are listed too and match no file name.
    for (const QFileInfo& entry : descriptors.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        files << entry.symLinkTarget();
    return files;
}

// Compares the name without its folder, so a file of the same name elsewhere would count as well.
// A file deleted while open is not found, because Linux adds " (deleted)" to the link's target.
bool holdsOpen(const QString& fileName)
{
    for (const QString& file : openFiles()) {
        if (QFileInfo(file).fileName() == fileName)
            return true;
    }
    return false;
}

} // namespace

// QTest runs the slots in the order they stand here. What initTestCase() sets up serves all of
// them, while the Factory is a local of the test and is gone before cleanup() runs.
class TestSessionReactions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Has to be on before the engine sessions are used: the last test reads back the calls
        // made to its engine.
        nuvv::sim::recordEngineCalls(true);
        NuvvTest::signInService();
        nuvv::sim::addAccount(anna, QStringLiteral("secret"));
    }

    void cleanup()
    {
        // Runs after every test and data row, failed ones too, so a shortened clock never reaches
        // the next one.
        qunsetenv("ZUBB_TIME_SCALE");
        // Otherwise the recents, alerts and login stored by one data row would be found by the
        // next.
        QFile::remove(Util::settingsDatabasePath());
    }

    void ownAccountStartsTheRefreshesThenTheAnalytics()
    {
        // Declared before the factory and so destroyed after it. It is filled in the hook, because
        // the first requests go out before signedInFactory() returns.
        std::unique_ptr<RequestRecorder> recorder;
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(
            me, [&recorder](Factory& factory) { recorder = std::make_unique<RequestRecorder>(factory.sessionManager()); });
        QVERIFY(factory);
        const QStringList watched = unique(ownAccountRequests + connectedRequests);
        const QStringList expected = ownAccountRequests + connectedRequests;
        // Waits for all 19 names, 11 of the own account and 8 of Connected. More may follow, which
        // is why only the first 19 are compared.
        QTRY_VERIFY(recorder->only(watched).size() >= expected.size());
        QCOMPARE(recorder->only(watched).mid(0, expected.size()), expected);
        // The refresh of the accounts cache starts with the user log and leads the way.
        QCOMPARE(recorder->only(userLogRequests).size(), 2);
        // The filter keeps the recorded order. The first user-log request must come before
        // CallRatesRequest and the second one after it, or the second name here would differ.
        QCOMPARE(recorder->only(userLogRequests + ownAccountRequests).mid(0, 2),
                 (QStringList{recorder->only(userLogRequests).first(), ownAccountRequests.first()}));

        const QString accountId = factory->sessionManager()->ownAccountId();
        QVERIFY(!accountId.isEmpty());
        // The three controllers must have been given the very id the session holds.
        QCOMPARE(factory->accountsController()->ownAccount().account().id(), accountId);
        QCOMPARE(factory->walletController()->accountId(), accountId);
        QCOMPARE(factory->myZubbController()->accountId(), accountId);

        // The feed's first page: 20 of the groups 15 and types 124.
        NuvvTest::TestService& service = NuvvTest::signInService();
        const QString searchPath = QStringLiteral("/notifications/accounts/%1/search/notifications3").arg(accountId);
        QTRY_VERIFY(service.requestCount(searchPath) >= 1);
        const QJsonObject page = QJsonDocument::fromJson(service.requests(searchPath).first().body).object();
        QCOMPARE(page.value("pageSize").toInt(), 20);
        QCOMPARE(page.value("pageNumber").toInt(), 0);
        // Seen as bit masks, 15 has four bits set and 124, which is 64+32+16+8+4, has five: one
        // name for each bit.
        QCOMPARE(page.value("groupNames").toArray().size(), 4);
        QCOMPARE(page.value("typeNames").toArray().size(), 5);

        // Both events reach the analytics service.
        QTRY_VERIFY(service.requestCount(QStringLiteral("/v3/info/ppe")) == 1);
        QTRY_VERIFY(service.requestCount(QStringLiteral("/v3/info/ce")) == 1);
        const QJsonArray events =
            QJsonDocument::fromJson(service.requests(QStringLiteral("/v3/info/ce")).first().body).array();
        // The body that arrived is the same array the recorder saw leaving, so nothing is lost or
        // added on the way.
        QCOMPARE(events, recorder->clientEvents.first());
        QCOMPARE(events.first().toObject().value("eventType").toString(), QStringLiteral("A_SignIn"));
    }

    void loggedInHandsTheUserSettingsOver_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::newRow("remembered login") << true;
        QTest::newRow("no remembered login") << false;
    }

    // One Factory stores the settings, then a second one signs in and must find them in its
    // controllers. The password is compared as well: with autoLogin off, both login fields have to
    // be empty.
    void loggedInHandsTheUserSettingsOver()
    {
        QFETCH(bool, autoLogin);
        QStringList stickers;
        QStringList emoticons;
        const QList<QJsonObject> gifs = {
            QJsonObject{{"id", "gif1"}, {"original_url", "http://127.0.0.1/1.gif"}},
            QJsonObject{{"id", "gif2"}, {"original_url", "http://127.0.0.1/2.gif"}},
        };
        QVERIFY(NuvvTest::storeSettings([&](Settings& settings) {
            settings.setAutoLogin(autoLogin);
            settings.setUserName(QStringLiteral("me"));
            // The ids are taken from the catalogues of the Factory alive during storing, so that
            // they are ones the controllers know.
            Factory* factory = Factory::instance();
            const StickersController* catalogue = factory->stickersController();
            // Takes up to two stickers from each category, so a category with a single one is
            // filled up from the next; the cut after the loop leaves two in all.
            for (const StickersCategory& category : catalogue->categories()) {
                for (const Sticker& sticker : catalogue->stickers(category.id).mid(0, 2))
                    stickers << QStringLiteral("%1_%2").arg(sticker.categoryId).arg(sticker.stickerId);
            }
            stickers = stickers.mid(0, 2);
            emoticons = factory->emoticonController()->emoticonsOfCategory(EmoticonV2::Category::Food).mid(0, 3);
            settings.setStickersRecents(stickers);
            settings.setEmoticonsRecents(emoticons);
            settings.setGiphiesRecents(gifs);
            QList<AlertSound> alerts = settings.alerts();
            // The list is a local copy, indexed by the alert type; without setAlerts() the change
            // would stay here.
            alerts[AlertSound::Login].setEnabled(false);
            settings.setAlerts(alerts);
            settings.setEarningsNotificationInterval(5);
        }));
        // Guards the comparisons below, which would also hold between two empty lists.
        QCOMPARE(stickers.size(), 2);
        QCOMPARE(emoticons.size(), 3);

        // The test reads this pointer to its end, so the factory has to keep the player alive
        // until then.
        auto* player = new RecordingAudioPlayer;
        const QNetworkProxy unused(QNetworkProxy::HttpProxy, QStringLiteral("proxy.invalid"), 3128);
        // The hook runs before the login: set later, the player would miss the sign-in sound. A
        // failed QVERIFY in it leaves just the hook.
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me, [&](Factory& factory) {
            factory.setAudioPlayer(player);
            QVERIFY(!birthdayTimer(factory)->isActive());
            // Only what the session uses is stored at LoggedIn.
            factory.settings()->setProxy(unused);
        });
        QVERIFY(factory);
        Settings* settings = factory->settings();
        QCOMPARE(settings->userName(), QStringLiteral("me"));
        // The proxy put in by the hook has to give way to the session's own at LoggedIn.
        QCOMPARE(settings->proxy(), factory->sessionManager()->proxy());
        QVERIFY(settings->proxy() != unused);
        QCOMPARE(settings->loginUser(), autoLogin ? QStringLiteral("me") : QString());
        QCOMPARE(settings->loginPass(), autoLogin ? QStringLiteral("secret") : QString());

        QCOMPARE(factory->stickersController()->recentStickerIds(), stickers);
        QCOMPARE(factory->emoticonController()->emoticonsOfCategory(EmoticonV2::Category::Recent), emoticons);
        factory->giphyStickersManager()->reloadRecentStickers();
        QCOMPARE(factory->giphyStickersManager()->recentsModel()->rowCount(), gifs.size());
        QCOMPARE(player->alerts().size(), AlertSound::TypeCount);
        QVERIFY(!player->alerts().at(AlertSound::Login).isEnabled());
        // The 5 stored above is in minutes: 5 * 60 * 1000 = 300,000 ms before scaling.
        QCOMPARE(factory->walletController()->updateTimer()->interval(), Timing::scaled(5 * 60 * 1000));
        QVERIFY(birthdayTimer(*factory)->isActive());
        // The Login alert is disabled, yet the call is expected: the factory asks for the sound
        // all the same. A single entry means it asked once.
        QCOMPARE(player->sounds, QList<AlertSound::Type>{AlertSound::Login});
    }

    void wrappingUpEmptiesEverythingQuietly()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        QSignalSpy phoneBookChanged(factory.get(), &Factory::phoneBookChanged);
        factory->talk()->updateAddressBookItem(NuvvTest::contactWithPhone(anna, QStringLiteral("4930123")));
        QTRY_VERIFY_WITH_TIMEOUT(!factory->phoneBookNumbers().isEmpty(), 10000);
        // Put in by hand, so that the empty model after signing out proves something.
        factory->combinedEarningsModel()->appendRow(new QStandardItem(QStringLiteral("earnings")));
        QVERIFY(!factory->analyticsSessionId().isEmpty());
        QVERIFY(birthdayTimer(*factory)->isActive());
        // Forgets the changes of the build above; whatever is counted at the end comes from the
        // rebuild or the sign-out.
        phoneBookChanged.clear();

        // A build still running when the user signs out must not bring the numbers back.
        factory->rebuildPhoneBook();
        // No events run between the rebuild and this call, so the result of the build can only be
        // delivered after the sign-out.
        factory->sessionManager()->logout();
        QThreadPool::globalInstance()->waitForDone();
        // Once the pool is done, the first round delivers the posted result and the second what
        // that round posted in turn. Without them the checks could pass before a late result
        // arrives.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        QVERIFY(factory->analyticsSessionId().isEmpty());
        QVERIFY(factory->accountsController()->ownAccount().account().id().isEmpty());
        QVERIFY(factory->walletController()->accountId().isEmpty());
        QVERIFY(factory->myZubbController()->accountId().isEmpty());
        QCOMPARE(factory->combinedEarningsModel()->rowCount(), 0);
        QVERIFY(!birthdayTimer(*factory)->isActive());
        QVERIFY(factory->phoneBookNumbers().isEmpty());
        QVERIFY(factory->phoneInfo(anna).isEmpty());
        QCOMPARE(phoneBookChanged.size(), 0);
    }

    void everySignInHasItsOwnAnalyticsSession()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        SessionManager* session = factory->sessionManager();
        const QString first = factory->analyticsSessionId();
        // QUuid is null for an empty text and for one that is no UUID, so this checks both.
        QVERIFY(!QUuid(first).isNull());

        session->logout();
        // Empty as soon as logout() returns, before the session has reached LoggedOut.
        QVERIFY(factory->analyticsSessionId().isEmpty());
        QTRY_COMPARE(session->sessionState(), SessionManager::LoggedOut);

        session->setUsername(me);
        session->setPassword(QStringLiteral("secret"));
        session->login();
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), SessionManager::Connected, 10000);
        const QString second = factory->analyticsSessionId();
        QVERIFY(!QUuid(second).isNull());
        QVERIFY(second != first);
    }

    void otherStatesChangeNothing()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        // Created after the sign-in, so it starts with none of the login's requests.
        RequestRecorder recorder(factory->sessionManager());
        const QString id = factory->analyticsSessionId();
        // The states go straight to the slot while the session itself stays signed in. Even
        // LoggedOut and Shutdown must empty nothing: the id and the wallet's account are still
        // there afterwards.
        for (SessionManager::SessionState state :
             {SessionManager::NotReachable, SessionManager::CheckingReachability, SessionManager::ReconnectingToJabber,
              SessionManager::Reachable, SessionManager::LoggingIn, SessionManager::LoggedOut,
              SessionManager::Shutdown})
            factory->onSessionStateChanged(state);
        QCoreApplication::processEvents();
        QVERIFY(recorder.requests.isEmpty());
        QCOMPARE(factory->analyticsSessionId(), id);
        QVERIFY(!factory->walletController()->accountId().isEmpty());
    }

    void engineNotificationsReachTheirReceivers()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        RequestRecorder recorder(factory->sessionManager());
        // Each word of the engine with the requests it must cause, in their order.
        const struct
        {
            const char* word;
            QStringList requests;
        } rows[] = {
            {"balance_updated", {QStringLiteral("BalanceRequest")}},
            {"earnings_updated", {QStringLiteral("EarningsBalanceRequest")}},
            {"earnings_delta_updated", {QStringLiteral("EarningsBalanceRequest")}},
            {"network_updated", {QStringLiteral("NetworkSizeRequest")}},
            {"network_delta_updated", {QStringLiteral("NetworkSizeRequest")}},
            {"user_log_updated", {QStringLiteral("CombinedEarningsRequest"), QStringLiteral("DoGoodStatusRequest")}},
        };
        for (const auto& row : rows) {
            recorder.clear();
            nuvv::sim::sendNotification(me, QString::fromLatin1(row.word));
            // Requests outside the row are filtered out, so a row says nothing about them. The
            // word is the message that tells which row failed.
            QTRY_VERIFY2(recorder.only(row.requests) == row.requests, row.word);
        }
        // The recorder was last cleared for "user_log_updated", so this counts that row alone: one
        // of the two user-log requests, not both.
        QCOMPARE(recorder.only(userLogRequests).size(), 1);

        // The earnings interval of the settings reaches the wallet at once.
        factory->settings()->setEarningsNotificationInterval(7);
        // Compared without running the event loop, so the change has to arrive within the setter's
        // call. 7 minutes are 420,000 ms before scaling.
        QCOMPARE(factory->walletController()->updateTimer()->interval(), Timing::scaled(7 * 60 * 1000));
    }

    void newNotificationsAreCountedOnceAMinuteLater()
    {
        // Set before the factory exists, so that its timers are made with it. Unscaled, the minute
        // would outlast the ten seconds waited for the count.
        qputenv("ZUBB_TIME_SCALE", "60");
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        RequestRecorder recorder(factory->sessionManager());
        const QStringList count = {QStringLiteral("MyZubbNewNotificationsCountRequest")};
        QSignalSpy told(factory->talk(), &talk::Talk::newAccountNotifications);
        nuvv::sim::sendXmlNotification(
            me, QStringLiteral("<updateNotification><resource>nuvv notifications count</resource></updateNotification>"));
        QVERIFY(told.wait(5000));
        QCoreApplication::processEvents();
        // The notification has been told but the request is still held back; asking at once would
        // fail here.
        QVERIFY(recorder.only(count).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.only(count), count, 10000);

        // A later notification of another kind finds the count asked for only once.
        nuvv::sim::sendNotification(me, QStringLiteral("balance_updated"));
        // Serves as a marker: when this request is seen, the later notification has been handled
        // and the count must still stand at one.
        QTRY_COMPARE(recorder.only({QStringLiteral("BalanceRequest")}).size(), 1);
        QCOMPARE(recorder.only(count), count);
    }

    void contactListsRebuildThePhoneBook()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        talk::Talk* talk = factory->talk();
        const talk::ContactInfo contact = NuvvTest::contactWithPhone(anna, QStringLiteral("4940"));
        // The signals are emitted by hand and the test changes no list itself, so phoneBookChanged
        // has to follow each of them in its own right.
        const QList<std::function<void()>> emissions = {
            [talk] { emit talk->contactInfoReceived(); },
            [talk] { emit talk->contactInfoAdded(anna); },
            [talk] { emit talk->contactInfoRemoved(anna); },
            [talk] { emit talk->contactInfoUpdated(anna); },
            [talk] { emit talk->addressBookReceived(); },
            [talk, contact] { emit talk->addressBookItemAdded(contact); },
            [talk, contact] { emit talk->addressBookItemRemoved(contact); },
            [talk, contact] { emit talk->addressBookItemUpdated(contact); },
        };
        QSignalSpy changed(factory.get(), &Factory::phoneBookChanged);
        for (int i = 0; i < emissions.size(); ++i) {
            emissions.at(i)();
            // wait() needs a signal that comes after the emission has returned, so the rebuild
            // must not finish inside it. Waiting each time also keeps two rebuilds from merging.
            // The message is the index in the list.
            QVERIFY2(changed.wait(5000), qPrintable(QString::number(i)));
        }
    }

    void removedPrivateSessionTakesOnlyItsFolder_data()
    {
        QTest::addColumn<QString>("conversationId");
        // The folder below Temp that has to go; empty means that nothing may be removed.
        QTest::addColumn<QString>("removed");
        QTest::newRow("conversation") << anna << anna;
        QTest::newRow("nested id") << QStringLiteral("a/b") << QStringLiteral("a/b");
        QTest::newRow("empty") << QString() << QString();
        // Names Temp itself.
        QTest::newRow("dot") << QStringLiteral(".") << QString();
        QTest::newRow("parent") << QStringLiteral("../x") << QString();
        // "a/.." leads back to Temp and the next ".." out of it, so this ends at the same "x" as
        // the row before.
        QTest::newRow("parent inside") << QStringLiteral("a/../../x") << QString();
        QTest::newRow("absolute") << QStringLiteral("/tmp") << QString();
        QTest::newRow("a file in the way") << QStringLiteral("blocked") << QString();
        // 300 characters are more than the 255 bytes common Linux file systems allow for a name.
        QTest::newRow("name too long") << QString(300, QLatin1Char('n')) << QString();
        QTest::newRow("link out of Temp") << QStringLiteral("link") << QString();
    }

    void removedPrivateSessionTakesOnlyItsFolder()
    {
        QFETCH(QString, conversationId);
        QFETCH(QString, removed);
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        const QString temp = Util::appPath(Util::Temp);
        const QString cache = Util::appPath(Util::Cache);
        // Has to come before the removal: QDir takes an empty path for the current folder, which
        // would then be emptied.
        QVERIFY(!temp.isEmpty());
        QDir(temp).removeRecursively();
        QDir(cache + QStringLiteral("/x")).removeRecursively();
        QDir(cache + QStringLiteral("/outside")).removeRecursively();
        const QStringList files = {
            temp + QStringLiteral("/") + anna + QStringLiteral("/picture.jpg"),
            temp + QStringLiteral("/a/b/part.bin"),
            temp + QStringLiteral("/a/kept.bin"),
            temp + QStringLiteral("/other/kept.bin"),
            temp + QStringLiteral("/blocked"),
            cache + QStringLiteral("/x/kept.bin"),
            cache + QStringLiteral("/outside/kept.bin"),
            Util::settingsDatabasePath(),
        };
        for (const QString& file : files)
            writeFile(file);
        // QFile::link() fails if the link is already there, so it depends on Temp having been
        // cleared above.
        QVERIFY(QFile::link(cache + QStringLiteral("/outside"), temp + QStringLiteral("/link")));

        emit factory->talk()->privateSessionRemoved(conversationId);
        QVERIFY(removalsDone(*factory));

        const QString removedFolder = removed.isEmpty() ? QString() : temp + QLatin1Char('/') + removed;
        for (const QString& file : files) {
            // The closing slash keeps a neighbour whose name merely begins alike from counting as
            // inside. For "a/b", "a/b/part.bin" is inside and must be gone, while "a/kept.bin" is
            // not and must remain.
            const bool inside = !removedFolder.isEmpty() && file.startsWith(removedFolder + QLatin1Char('/'));
            QVERIFY2(QFile::exists(file) != inside, qPrintable(file));
        }
        if (!removedFolder.isEmpty())
            QVERIFY(!QFileInfo::exists(removedFolder));
        QVERIFY(QFileInfo(temp).isDir());
        QDir(cache + QStringLiteral("/outside")).removeRecursively();
    }

    void releaseFromAnotherThreadClosesLogsAndDatabases()
    {
        LogRotator rotator;
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        QVERIFY(rotator.isInstalled());
        nuvv::ITalk* engine = NuvvTest::newestEngineSession();
        const QString settingsFile = QFileInfo(Util::settingsDatabasePath()).fileName();
        const QString cacheFile = QStringLiteral("me.db");
        QTRY_VERIFY(holdsOpen(settingsFile));
        QVERIFY(holdsOpen(cacheFile));
        // Drops the calls of the sign-in, so that the counts below hold only those of the release.
        nuvv::sim::clearEngineCalls(engine);

        std::unique_ptr<QThread> crashThread(QThread::create(&Factory::releaseResourcesBeforeCrash));
        crashThread->start();
        // Blocks this thread without running its events. A release that waited for something from
        // here would not finish within the ten seconds.
        QVERIFY(crashThread->wait(10000));

        // Both log files must be set once, to an empty path and a size of 0, and from the other
        // thread rather than handed over to this one.
        for (const QString& operation : {QStringLiteral("setFirstApiLogFile"), QStringLiteral("setSecondApiLogFile")}) {
            const QList<nuvv::sim::EngineCall> calls = nuvv::sim::engineCalls(engine, operation);
            QCOMPARE(calls.size(), 1);
            QCOMPARE(calls.first().arguments.size(), 2);
            QVERIFY(calls.first().arguments.at(0).toString().isEmpty());
            QCOMPARE(calls.first().arguments.at(1).toULongLong(), 0ULL);
            QVERIFY(!calls.first().fromApplicationThread);
        }
        QVERIFY(!rotator.isInstalled());
        // The factory is still alive here, so the files were closed by the release and not by its
        // destructor.
        QVERIFY(!holdsOpen(settingsFile));
        QVERIFY(!holdsOpen(cacheFile));
    }
};

NUVV_TEST_MAIN(TestSessionReactions)
#include "tst_sessionreactions.moc"

/*
 * Runs the GIF manager against a scripted local HTTP service and checks paging, recents, chat
 * look-ups, downloads and the two disk caches. A test scripts answers for a path, calls the
 * manager, waits for a signal or a row count, and then reads the service's request log, which
 * tells an answer from disk from one fetched. The servers, the settings and the sample GIF live
 * for the whole run, while the session and the manager are rebuilt for each test over emptied
 * cache folders. Recents sit in the settings and aren't reset between tests, so a test that needs
 * them sets them first.
 */
#include "factory.h"
#include "giphystickersmanager.h"
#include "logcapture.h"
#include "mediafiles.h"
#include "models/giphystickersmodel.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "storage/stickerevent.h"
#include "testmain.h"
#include "testservice.h"
#include "util/apppath.h"
#include "util/clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrlQuery>

#include <memory>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

// These carry no query: the service scripts and counts requests by path alone, and the tests read
// the query through queryOf().
const QString trendingPath = QStringLiteral("/v1/gifs/trending");
const QString searchPath = QStringLiteral("/v1/gifs/search");
const QString byIdsPath = QStringLiteral("/v1/gifs");

// Preview and original of one GIF differ only in the file name, so the request counts show which
// of the two was fetched. hit() puts the same paths into the JSON.
QString previewPath(const QString& id)
{
    return QStringLiteral("/media/%1/200w_d.gif").arg(id);
}

QString originalPath(const QString& id)
{
    return QStringLiteral("/media/%1/giphy.gif").arg(id);
}

// Names previews in the cache. The tests pass the same hash to downloadStickerPreview() and to
// stickerPreviewPath(), so both mean the same file.
QString sha1Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

QUrlQuery queryOf(const NuvvTest::LoggedRequest& request)
{
    return QUrlQuery(QUrl::fromEncoded(request.target).query());
}

// Leaves a file in a cache folder, last modified `age` seconds before the clock's now.
void writeCachedFile(const QString& path, qint64 age)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // These six bytes differ from the GIF the service sends, which lets a test see whether a
    // cached file was overwritten.
    file.write("GIF89a");
    // Written out first, or the close would stamp the time again.
    QVERIFY(file.flush());
    // The age counts from the program's clock. With that clock set two days ahead, a file 10
    // minutes old is stamped almost two days in the system's future.
    QVERIFY(file.setFileTime(Clock::nowUtc().addSecs(-age), QFileDevice::FileModificationTime));
}

void emptyFolder(const QString& folder)
{
    // Only plain files directly in the folder are listed; the folder itself and any subfolders
    // stay.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files)
        QFile::remove(file.absoluteFilePath());
}

// Without a GIF id the manager has to take the id from the URL. The two sizes differ, so a result
// shows which one was used.
EventStorage::StickerEvent gifEvent(const QUrl& hiUrl, const QString& gifId = QString())
{
    EventStorage::StickerEvent event;
    event.setStickerType(EventStorage::StickerEvent::Gif);
    event.setHiUrl(hiUrl);
    event.setGifId(gifId);
    event.setLoSize(QSize(200, 113));
    event.setHiSize(QSize(480, 270));
    return event;
}

} // namespace

// QTest runs init() and cleanup() around each row of a data-driven test too, so every row starts
// with empty caches and a new manager.
class TestGiphyStickersManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typingResetsOnceThenSearches();
    void emptyFieldListsTrendingInTheApplicationLanguage();
    void repeatedGifAddsARowCatalogueKeepsTheFirst();
    void badPagesKeepTheRows_data();
    void badPagesKeepTheRows();
    void pageOnItsWayIsNotAskedAgain();

    void pickingARecentMovesItToTheTop();
    void twentyFirstRecentDropsTheOldest();
    void pickingAnUnknownUrlDoesNothing();

    void chatGifWithoutUrl();
    void chatGifLookedUpById_data();
    void chatGifLookedUpById();
    void chatGifLookUpFindsNothing();
    void forgettingKeepsTheOtherGifs();

    void previewAskedTwiceDownloadsOnce();
    void cachedFilesByAge_data();
    void cachedFilesByAge();
    void atMostFourPreviewDownloads();
    void trimsAtTheThreshold_data();
    void trimsAtTheThreshold();
    void unsafeGifUrlsAreNotFetched_data();
    void unsafeGifUrlsAreNotFetched();
    void missingGifFailsOnce();
    void destructionAbortsSilently();

private:
    // Starts a manager over the caches as they are now, once its start-up scans are in.
    void restartManager();
    // The path must begin with a slash, as it is appended straight to the origin. The result lies
    // on the service's own server, where the manager is willing to fetch media.
    QUrl mediaUrl(const QString& path) const { return QUrl(m_service.origin().toString() + path); }
    QJsonObject hit(const QString& id, int size = 1000) const;
    QByteArray page(const QStringList& ids, int size = 1000) const;
    QByteArray pageOf(const QString& prefix, int count) const;
    // Asks the search model for a page and waits until `rows` rows are there.
    bool fetchPage(int rows);
    void fetchCatalogue(const QStringList& ids);

    // Members are destroyed in reverse order, so the manager would go before the session, and both
    // before the servers they talk to.
    TestService m_service;
    // A server on this machine that is none of the service's: a peer's item naming it must
    // not make the client reach it.
    TestService m_foreign;
    // Body of the scripted downloads, kept in memory because the folder it is written to lasts
    // only as long as initTestCase().
    QByteArray m_gifBytes;
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<GiphyStickersManager> m_manager;
};

void TestGiphyStickersManager::initTestCase()
{
    QVERIFY(m_service.start());
    QVERIFY(m_foreign.start());
    // The origin is read after the server has started, and the variable is set before any session
    // or manager exists.
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    // Retries of failed requests come quickly.
    qputenv("ZUBB_TIME_SCALE", "50");
    QTemporaryDir dir;
    const QString gifPath = dir.filePath(QStringLiteral("two.gif"));
    QVERIFY(NuvvTest::writeTwoFrameGif(gifPath, 8, 6));
    m_gifBytes = NuvvTest::readBytes(gifPath);
    QVERIFY(m_gifBytes.startsWith("GIF8"));

    // The recents are kept through the locator's settings, per user.
    m_factory = std::make_unique<Factory>();
    // The spy is connected before initSettings() is called, so a signal sent during that call
    // would be counted too.
    QSignalSpy initialized(m_factory.get(), &Factory::initialized);
    m_factory->initSettings(false);
    QVERIFY(initialized.wait(10000));
    m_factory->settings()->setUserName(QStringLiteral("alice"));
}

void TestGiphyStickersManager::init()
{
    Clock::resetForTest();
    m_service.clearLog();
    // The manager scans both folders when it starts, so they are emptied before restartManager()
    // builds it.
    emptyFolder(Util::appPath(Util::Giphy));
    emptyFolder(Util::appPath(Util::GiphyThumbnails));
    m_session.reset(new SessionManager(BackendServerEnvironment::LiveBackend, QStringLiteral("TALK;test;1;2;3")));
    m_session->setSessionState(SessionManager::Connected);
    restartManager();
}

void TestGiphyStickersManager::cleanup()
{
    // The manager was given a plain pointer to the session and therefore goes first.
    m_manager.reset();
    m_session.reset();
    // Lets go of answers that a test left held, for example because it failed before releasing
    // them.
    m_service.releaseStalled();
    Clock::resetForTest();
    // Undoes the full-time setting of pageOnItsWayIsNotAskedAgain(). It belongs here because
    // cleanup() also runs after a failed test.
    qputenv("ZUBB_TIME_SCALE", "50");
}

void TestGiphyStickersManager::restartManager()
{
    // Passing the new manager to reset() alone would construct it while the old one was still
    // alive, and both would work on the same folders for a moment.
    m_manager.reset();
    m_manager.reset(new GiphyStickersManager(m_session.get(), QStringLiteral("de"), nullptr));
    // The scans run on the global thread pool. Waiting for the pool ends the work, and the two
    // calls after it deliver the results to this thread; without them a test could ask before the
    // manager knows its cached files.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The numbers are JSON strings, not JSON numbers. The size given for the original comes back as
// "original_size" in stickerForUrl(): "111" reads as 111 there.
QJsonObject TestGiphyStickersManager::hit(const QString& id, int size) const
{
    const QJsonObject original{{"url", mediaUrl(originalPath(id)).toString()},
                               {"width", "480"},
                               {"height", "270"},
                               {"size", QString::number(size)}};
    const QJsonObject preview{{"url", mediaUrl(previewPath(id)).toString()}, {"width", "200"}, {"height", "113"}};
    const QJsonObject images{{"original", original}, {"fixed_width_downsampled", preview}};
    return QJsonObject{{"id", id}, {"images", images}};
}

QByteArray TestGiphyStickersManager::page(const QStringList& ids, int size) const
{
    QJsonArray data;
    for (const QString& id : ids)
        data.append(hit(id, size));
    return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}

// pageOf("s", 20) lists s0 to s19. Scripting it for two pages repeats the ids, which still adds
// rows.
QByteArray TestGiphyStickersManager::pageOf(const QString& prefix, int count) const
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << prefix + QString::number(i);
    return page(ids);
}

// The argument is the total after the page, not the rows added: with 20 rows there, the next page
// of 20 is awaited with 40. The count must match exactly, so a page that brings too many rows
// gives false after the timeout.
bool TestGiphyStickersManager::fetchPage(int rows)
{
    GiphyStickersModel* model = m_manager->searchModel();
    model->fetchMore(QModelIndex());
    return QTest::qWaitFor([model, rows] { return model->rowCount() == rows; }, 5000);
}

// The answer is scripted for the trending path, so this works only while the search text is empty.
// The GIFs loaded here are what stickerForUrl() can find afterwards.
void TestGiphyStickersManager::fetchCatalogue(const QStringList& ids)
{
    m_service.script("GET", trendingPath, {TestAnswer::withStatus(200, page(ids))});
    QVERIFY(fetchPage(m_manager->searchModel()->rowCount() + ids.size()));
}

void TestGiphyStickersManager::typingResetsOnceThenSearches()
{
    // Two rows are needed first, as resetting an empty model would send no rowsRemoved to count.
    fetchCatalogue({"t0", "t1"});
    GiphyStickersModel* model = m_manager->searchModel();
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    const int requestsBefore = m_service.requests().size();

    const QLocale keyboard(QStringLiteral("en_GB"));
    m_manager->setSearchText(QStringLiteral("c"), keyboard);
    m_manager->setSearchText(QStringLiteral("ca"), keyboard);
    m_manager->setSearchText(QStringLiteral("cat"), keyboard);
    // The rows are still there right after typing: the reset comes later from the event loop, once
    // for all three changes.
    QCOMPARE(model->rowCount(), 2);
    QVERIFY(removed.wait(5000));
    // Leaves time for a second reset, which would raise the count above 1.
    QTest::qWait(50);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model->rowCount(), 0);
    // The reset alone sends nothing. The search goes out only when the view asks for rows through
    // fetchMore().
    QCOMPARE(m_service.requests().size(), requestsBefore);

    m_service.script("GET", searchPath, {TestAnswer::withStatus(200, pageOf("s", 20))});
    QVERIFY(fetchPage(20));
    QVERIFY(fetchPage(40));
    const auto searches = m_service.requests(searchPath);
    QCOMPARE(searches.size(), 2);
    // The language is taken from the keyboard's locale without the country, so en_GB gives en. The
    // offset equals the rows already held: 0 for the first page, 20 for the second.
    const QUrlQuery first = queryOf(searches.at(0));
    QCOMPARE(first.queryItemValue("q"), QStringLiteral("cat"));
    QCOMPARE(first.queryItemValue("lang"), QStringLiteral("en"));
    QCOMPARE(first.queryItemValue("offset"), QStringLiteral("0"));
    QCOMPARE(first.queryItemValue("limit"), QStringLiteral("20"));
    QCOMPARE(queryOf(searches.at(1)).queryItemValue("offset"), QStringLiteral("20"));
}

void TestGiphyStickersManager::emptyFieldListsTrendingInTheApplicationLanguage()
{
    // The French keyboard is there to differ from the "de" given to the manager: trending must ask
    // in the latter.
    m_manager->setSearchText(QStringLiteral("dog"), QLocale(QStringLiteral("fr_FR")));
    m_manager->setSearchText(QString(), QLocale(QStringLiteral("fr_FR")));
    m_manager->clearSearch();
    fetchCatalogue({"t0"});
    const auto trending = m_service.requests(trendingPath);
    QCOMPARE(trending.size(), 1);
    QCOMPARE(queryOf(trending.first()).queryItemValue("lang"), QStringLiteral("de"));
    QVERIFY(!queryOf(trending.first()).hasQueryItem("q"));
    // The word typed and deleted again must never have been searched for.
    QCOMPARE(m_service.requestCount(searchPath), 0);
}

void TestGiphyStickersManager::repeatedGifAddsARowCatalogueKeepsTheFirst()
{
    // One GIF comes twice with different sizes, so that the size found later tells which entry the
    // catalogue kept.
    m_service.script("GET", trendingPath,
                     {TestAnswer::withStatus(200, page({"a", "b"}, 111)),
                      TestAnswer::withStatus(200, page({"a"}, 222))});
    QVERIFY(fetchPage(2));
    QVERIFY(fetchPage(3));
    const QUrl a = mediaUrl(originalPath("a"));
    // Row 2 is the repeat. The model lists it again, while the catalogue still holds the first
    // size, 111.
    QCOMPARE(m_manager->searchModel()->index(2, 0).data(GiphyStickersModel::OriginalUrlRole).toUrl(), a);
    QCOMPARE(m_manager->stickerForUrl(a).value("original_size").toInt(), 111);
}

void TestGiphyStickersManager::badPagesKeepTheRows_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // One row fails at the HTTP level; the other succeeds there but lacks the array of GIFs.
    QTest::newRow("server error") << 500 << QByteArray("{}");
    QTest::newRow("no data") << 200 << QByteArray("{\"meta\": {\"status\": 200}}");
}

void TestGiphyStickersManager::badPagesKeepTheRows()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_service.script("GET", trendingPath,
                     {TestAnswer::withStatus(200, page({"a", "b"})), TestAnswer::withStatus(status, body)});
    QVERIFY(fetchPage(2));
    NuvvTest::LogCapture log;
    m_manager->searchModel()->fetchMore(QModelIndex());
    // At least two and not exactly two, because a server error is asked again before it counts as
    // failed.
    QTRY_VERIFY(m_service.requestCount(trendingPath) >= 2);
    if (status != 200) {
        // Failed after its retries, with one warning that names the error.
        QTRY_COMPARE_WITH_TIMEOUT(log.messages().filter(QStringLiteral("QNetworkReply::InternalServerError")).size(), 1,
                                  10000);
    }
    QCOMPARE(m_manager->searchModel()->rowCount(), 2);

    // The next page still starts after the rows kept. The view keeps asking while it
    // lacks rows; asks that come while the bad page is on its way are dropped.
    m_service.script("GET", trendingPath, {TestAnswer::withStatus(200, page({"c"}))});
    GiphyStickersModel* model = m_manager->searchModel();
    QVERIFY(QTest::qWaitFor(
        [model] {
            if (model->rowCount() == 3)
                return true;
            model->fetchMore(QModelIndex());
            return false;
        },
        5000));
    const auto trending = m_service.requests(trendingPath);
    // Request 1 is the first ask for the bad page and the last one is the good page. Both start at
    // offset 2, so the failure moved nothing forward.
    QCOMPARE(queryOf(trending.at(1)).queryItemValue("offset"), QStringLiteral("2"));
    QCOMPARE(queryOf(trending.last()).queryItemValue("offset"), QStringLiteral("2"));
}

void TestGiphyStickersManager::pageOnItsWayIsNotAskedAgain()
{
    // At full time the held page is not timed out and retried while the test waits.
    qputenv("ZUBB_TIME_SCALE", "1");
    TestAnswer held = TestAnswer::withStatus(200, pageOf("t", 20));
    // The service keeps this answer back until releaseStalled(), so the request stays under way
    // for as long as the test needs.
    held.stall = true;
    m_service.script("GET", trendingPath, {held, TestAnswer::withStatus(200, pageOf("u", 20))});
    GiphyStickersModel* model = m_manager->searchModel();
    model->fetchMore(QModelIndex());
    QTRY_COMPARE(m_service.requestCount(trendingPath), 1);
    model->fetchMore(QModelIndex());
    model->fetchMore(QModelIndex());
    // Gives a wrongly repeated request time to reach the service before the count is checked.
    QTest::qWait(200);
    QCOMPARE(m_service.requestCount(trendingPath), 1);

    m_service.releaseStalled();
    QTRY_COMPARE(model->rowCount(), 20);
    QVERIFY(fetchPage(40));
    const auto trending = m_service.requests(trendingPath);
    QCOMPARE(trending.size(), 2);
    QCOMPARE(queryOf(trending.last()).queryItemValue("offset"), QStringLiteral("20"));
    // Row 20 holds u0, so the second page came from the second scripted answer and was added
    // behind the first.
    QCOMPARE(model->index(20, 0).data(GiphyStickersModel::OriginalUrlRole).toUrl(), mediaUrl(originalPath("u0")));
}

void TestGiphyStickersManager::pickingARecentMovesItToTheTop()
{
    QList<QJsonObject> recents;
    // The GIFs must be in the catalogue first, since stickerForUrl() can return their data only
    // once a page has brought them.
    m_service.script("GET", trendingPath, {TestAnswer::withStatus(200, page({"r0", "r1", "r2"}))});
    QVERIFY(fetchPage(3));
    for (int i = 0; i < 3; ++i)
        recents << m_manager->stickerForUrl(mediaUrl(originalPath("r" + QString::number(i))));
    m_manager->setRecentStickers(recents);
    m_manager->reloadRecentStickers();
    GiphyStickersModel* model = m_manager->recentsModel();
    QCOMPARE(model->rowCount(), 3);

    const QUrl third = mediaUrl(originalPath("r2"));
    // r0, r1, r2 becomes r2, r0, r1: the picked one moves and isn't added a second time. The
    // settings must show the same change as the model.
    m_manager->setSelectedSticker(third);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0, 0).data(GiphyStickersModel::OriginalUrlRole).toUrl(), third);
    QCOMPARE(model->index(1, 0).data(GiphyStickersModel::OriginalUrlRole).toUrl(), mediaUrl(originalPath("r0")));
    const QList<QJsonObject> stored = m_factory->settings()->giphiesRecents();
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.first(), recents.at(2));
}

void TestGiphyStickersManager::twentyFirstRecentDropsTheOldest()
{
    // Twenty-one GIFs are loaded, of which g0 to g19 become the recents and g20 is left to be
    // picked.
    m_service.script("GET", trendingPath, {TestAnswer::withStatus(200, pageOf("g", 21))});
    QVERIFY(fetchPage(21));
    QList<QJsonObject> recents;
    for (int i = 0; i < 20; ++i)
        recents << m_manager->stickerForUrl(mediaUrl(originalPath("g" + QString::number(i))));
    m_manager->setRecentStickers(recents);
    m_manager->reloadRecentStickers();

    const QUrl newest = mediaUrl(originalPath("g20"));
    m_manager->setSelectedSticker(newest);
    GiphyStickersModel* model = m_manager->recentsModel();
    QCOMPARE(model->rowCount(), 20);
    QCOMPARE(model->index(0, 0).data(GiphyStickersModel::OriginalUrlRole).toUrl(), newest);
    // With g20 in row 0, g0 to g18 move down to rows 1 to 19 and g19 falls off the end.
    QCOMPARE(model->index(19, 0).data(GiphyStickersModel::OriginalUrlRole).toUrl(), mediaUrl(originalPath("g18")));
    const QList<QJsonObject> stored = m_factory->settings()->giphiesRecents();
    QCOMPARE(stored.size(), 20);
    QCOMPARE(QUrl(stored.first().value("original_url").toString()), newest);
    QVERIFY(!stored.contains(recents.last()));
    // The picked GIF's file is fetched for the chat.
    QTRY_COMPARE(m_service.requestCount(originalPath("g20")), 1);
}

void TestGiphyStickersManager::pickingAnUnknownUrlDoesNothing()
{
    fetchCatalogue({"k0"});
    m_manager->setRecentStickers({m_manager->stickerForUrl(mediaUrl(originalPath("k0")))});
    m_manager->reloadRecentStickers();
    const QList<QJsonObject> storedBefore = m_factory->settings()->giphiesRecents();
    QSignalSpy failed(m_manager.get(), &GiphyStickersManager::stickerFileDownloadFailed);
    QSignalSpy finished(m_manager.get(), &GiphyStickersManager::stickerFileDownloadFinished);

    m_manager->setSelectedSticker(mediaUrl(originalPath("nobody")));
    QTest::qWait(100);
    QCOMPARE(m_manager->recentsModel()->rowCount(), 1);
    QCOMPARE(m_factory->settings()->giphiesRecents(), storedBefore);
    // The single request is the catalogue page from the start of the test, so the pick itself sent
    // none.
    QCOMPARE(m_service.requests().size(), 1);
    QCOMPARE(failed.count() + finished.count(), 0);
}

void TestGiphyStickersManager::chatGifWithoutUrl()
{
    // The event has an id but no URL. The id alone must not start a look-up, and the answers are
    // -1, an invalid size and an empty URL.
    const EventStorage::StickerEvent event = gifEvent(QUrl(), QStringLiteral("G1"));
    QCOMPARE(m_manager->stickerFileSize(event), -1);
    QVERIFY(!m_manager->stickerSize(event).isValid());
    QCOMPARE(m_manager->stickerFileUrl(event), QUrl());
    QTest::qWait(100);
    QCOMPARE(m_service.requests().size(), 0);
}

void TestGiphyStickersManager::chatGifLookedUpById_data()
{
    QTest::addColumn<QString>("gifId");
    QTest::addColumn<QString>("ids");
    // The event's URL contains ABC in both rows. An id in the event wins over it; only when that
    // is empty is the folder name in the URL used.
    QTest::newRow("event's id") << "G1" << "G1";
    QTest::newRow("id from the URL") << "" << "ABC";
}

void TestGiphyStickersManager::chatGifLookedUpById()
{
    QFETCH(QString, gifId);
    QFETCH(QString, ids);
    m_service.script("GET", byIdsPath, {TestAnswer::withStatus(200, page({ids}, 4321))});
    const QUrl hiUrl = mediaUrl(QStringLiteral("/media/ABC/200.gif"));
    const EventStorage::StickerEvent event = gifEvent(hiUrl, gifId);
    QSignalSpy finished(m_manager.get(), &GiphyStickersManager::stickerDownloadFinished);

    // The size isn't known yet, so the call returns -1 and starts a look-up. The request goes out
    // only once the event loop runs, hence the count of 0 right after it.
    QCOMPARE(m_manager->stickerFileSize(event), -1);
    QCOMPARE(m_service.requests().size(), 0);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    // The signal names the URL the event asked with, not the one in the answer, whose path is
    // /media/<id>/giphy.gif. The entry is found under the event's URL as well.
    QCOMPARE(finished.first().first().toUrl(), hiUrl);
    const auto lookUps = m_service.requests(byIdsPath);
    QCOMPARE(lookUps.size(), 1);
    QCOMPARE(queryOf(lookUps.first()).queryItemValue("ids"), ids);
    QCOMPARE(m_manager->stickerFileSize(event), 4321);
    QCOMPARE(m_manager->stickerSize(event), QSize(200, 113));
}

void TestGiphyStickersManager::chatGifLookUpFindsNothing()
{
    // An answer without GIFs and an error status must both end in stickerDownloadFailed().
    m_service.script("GET", byIdsPath, {TestAnswer::withStatus(200, "{\"data\": []}"), TestAnswer::withStatus(400)});
    const QUrl hiUrl = mediaUrl(QStringLiteral("/media/XYZ/200.gif"));
    QSignalSpy failed(m_manager.get(), &GiphyStickersManager::stickerDownloadFailed);
    QCOMPARE(m_manager->stickerFileSize(gifEvent(hiUrl)), -1);
    QVERIFY(failed.wait(5000));
    // Nothing is remembered about the first failure, so asking again starts a new look-up.
    QCOMPARE(m_manager->stickerFileSize(gifEvent(hiUrl)), -1);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 10000);
    QCOMPARE(failed.last().first().toUrl(), hiUrl);
    // Each ask for a still unknown GIF looked it up again.
    QVERIFY(m_service.requestCount(byIdsPath) >= 2);
}

void TestGiphyStickersManager::forgettingKeepsTheOtherGifs()
{
    fetchCatalogue({"f0", "f1", "f2"});
    m_service.script("GET", byIdsPath, {TestAnswer::withStatus(200, page({"f3"}))});
    // This GIF enters the catalogue through a chat look-up and not through a page, so both kinds
    // of entry are there when f1 is forgotten.
    const QUrl chatUrl = mediaUrl(QStringLiteral("/media/f3/200.gif"));
    QSignalSpy finished(m_manager.get(), &GiphyStickersManager::stickerDownloadFinished);
    // Only the look-up this call starts matters here; its return value isn't needed.
    m_manager->stickerFileSize(gifEvent(chatUrl));
    QVERIFY(finished.wait(5000));
    QHash<QUrl, QJsonObject> before;
    for (const char* id : {"f0", "f2"})
        before.insert(mediaUrl(originalPath(id)), m_manager->stickerForUrl(mediaUrl(originalPath(id))));
    before.insert(chatUrl, m_manager->stickerForUrl(chatUrl));

    m_manager->forgetSticker(mediaUrl(originalPath("f1")));
    QVERIFY(m_manager->stickerForUrl(mediaUrl(originalPath("f1"))).isEmpty());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // Without this check, an entry missing both before and after would compare as equal.
        QVERIFY(!it.value().isEmpty());
        QCOMPARE(m_manager->stickerForUrl(it.key()), it.value());
    }
    // A recent is still found after its catalogue entry went.
    const QUrl f0 = mediaUrl(originalPath("f0"));
    m_manager->setRecentStickers({before.value(f0)});
    m_manager->reloadRecentStickers();
    m_manager->forgetSticker(f0);
    QCOMPARE(m_manager->stickerForUrl(f0), before.value(f0));
}

void TestGiphyStickersManager::previewAskedTwiceDownloadsOnce()
{
    TestAnswer answer = TestAnswer::withStatus(200, m_gifBytes);
    answer.contentType = "image/gif";
    // The delay keeps the first download under way when the second ask comes 20 ms later.
    answer.delayMs = 100;
    m_service.script("GET", previewPath("p"), {answer});
    const QUrl url = mediaUrl(previewPath("p"));
    const QString hash = sha1Hex("p");
    QSignalSpy finished(m_manager.get(), &GiphyStickersManager::stickerPreviewDownloadFinished);
    m_manager->downloadStickerPreview(url, hash);
    QTest::qWait(20);
    m_manager->downloadStickerPreview(url, hash);
    QVERIFY(finished.wait(5000));
    // Leaves time for a second download or signal to show itself.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toUrl(), url);
    QCOMPARE(m_service.requestCount(previewPath("p")), 1);
    QCOMPARE(NuvvTest::readBytes(GiphyStickersManager::stickerPreviewPath(hash)), m_gifBytes);

    // Known and fresh now: served from disk.
    m_manager->downloadStickerPreview(url, hash);
    // A preview served from disk is announced by the same signal, so callers needn't know where it
    // came from.
    QVERIFY(finished.wait(5000));
    QCOMPARE(m_service.requestCount(previewPath("p")), 1);
}

void TestGiphyStickersManager::cachedFilesByAge_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("fromDisk");
    // The ages lie on either side of the limits: previews expire somewhere between 10 and 20
    // minutes, whole GIFs between 6 and 8 days.
    QTest::newRow("preview 10 minutes old") << true << qint64(10 * 60) << true;
    QTest::newRow("preview 20 minutes old") << true << qint64(20 * 60) << false;
    QTest::newRow("GIF 6 days old") << false << qint64(6 * 86400) << true;
    QTest::newRow("GIF 8 days old") << false << qint64(8 * 86400) << false;
}

void TestGiphyStickersManager::cachedFilesByAge()
{
    QFETCH(bool, preview);
    QFETCH(qint64, age);
    QFETCH(bool, fromDisk);
    // Freshness follows the program's clock, not the system's.
    Clock::setForTest(QDateTime::currentDateTimeUtc().addDays(2));
    const QString path = preview ? previewPath("old") : originalPath("old");
    const QUrl url = mediaUrl(path);
    const QString cached = preview ? GiphyStickersManager::stickerPreviewPath(sha1Hex("old"))
                                   : GiphyStickersManager::stickerFilePath(url);
    writeCachedFile(cached, age);
    // The manager learns of cached files from its start-up scan, so it has to be started again
    // after the file is written.
    restartManager();
    m_service.script("GET", path, {TestAnswer::withStatus(200, m_gifBytes)});

    QSignalSpy finished(m_manager.get(), preview ? &GiphyStickersManager::stickerPreviewDownloadFinished
                                                 : &GiphyStickersManager::stickerFileDownloadFinished);
    if (preview) {
        m_manager->downloadStickerPreview(url, sha1Hex("old"));
    } else {
        const QUrl local = m_manager->stickerFileUrl(gifEvent(url));
        // A fresh file is returned at once as a local URL. An expired one gives an empty URL and
        // starts a download, which the signal reports later.
        QCOMPARE(local, fromDisk ? QUrl::fromLocalFile(cached) : QUrl());
        if (fromDisk) {
            QCOMPARE(m_service.requests().size(), 0);
            // Nothing was downloaded and the caller already has the URL, so no signal is awaited.
            return;
        }
    }
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().first().toUrl(), url);
    QCOMPARE(m_service.requestCount(path), fromDisk ? 0 : 1);
    // The file holds the service's bytes only if it was fetched again; otherwise the short content
    // from writeCachedFile() is still there.
    QCOMPARE(NuvvTest::readBytes(cached) == m_gifBytes, !fromDisk);
}

void TestGiphyStickersManager::atMostFourPreviewDownloads()
{
    TestAnswer held = TestAnswer::withStatus(200, m_gifBytes);
    held.stall = true;
    QSignalSpy finished(m_manager.get(), &GiphyStickersManager::stickerPreviewDownloadFinished);
    for (int i = 0; i < 5; ++i) {
        const QString id = "q" + QString::number(i);
        // Every answer is held, so downloads pile up and the limit shows in the number of requests
        // that reach the service.
        m_service.script("GET", previewPath(id), {held});
        m_manager->downloadStickerPreview(mediaUrl(previewPath(id)), sha1Hex(id.toUtf8()));
    }
    QTRY_COMPARE(m_service.requests().size(), 4);
    QTest::qWait(100);
    QCOMPARE(m_service.requests().size(), 4);
    QCOMPARE(m_service.requestCount(previewPath("q4")), 0);

    m_service.releaseStalled();
    QTRY_COMPARE(finished.count(), 4);
    // A finished download makes room for the fifth. Its answer is held as well, so it needs the
    // second release below.
    QTRY_COMPARE(m_service.requestCount(previewPath("q4")), 1);
    m_service.releaseStalled();
    QTRY_COMPARE(finished.count(), 5);
}

void TestGiphyStickersManager::trimsAtTheThreshold_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("limit");
    QTest::addColumn<qint64>("freshAge");
    QTest::addColumn<qint64>("staleAge");
    // The fresh and stale ages lie on either side of the limits that cachedFilesByAge() checks.
    QTest::newRow("previews at the 250th name") << true << 250 << qint64(60) << qint64(20 * 60);
    QTest::newRow("GIFs at the 500th name") << false << 500 << qint64(86400) << qint64(8 * 86400);
}

void TestGiphyStickersManager::trimsAtTheThreshold()
{
    QFETCH(bool, preview);
    QFETCH(int, limit);
    QFETCH(qint64, freshAge);
    QFETCH(qint64, staleAge);
    const QString folder = Util::appPath(preview ? Util::GiphyThumbnails : Util::Giphy);
    const auto cachePath = [&folder](const QString& name) { return folder + QDir::separator() + name; };

    // One name short of the threshold: two stale files, the rest fresh, and an old leftover.
    QStringList fresh;
    // With the two stale files this makes limit - 1 names: 247 + 2 = 249 for previews, so the
    // download adds the 250th. The leftover isn't part of that sum.
    for (int i = 0; i < limit - 3; ++i) {
        fresh << cachePath(QStringLiteral("fresh%1.gif").arg(i, 3, 10, QLatin1Char('0')));
        // The ages are spread out but stay well inside the limit: the oldest preview is 60 + 246 =
        // 306 seconds old.
        writeCachedFile(fresh.last(), freshAge + i);
    }
    const QStringList stale{cachePath("stale1.gif"), cachePath("stale2.gif")};
    for (const QString& path : stale)
        writeCachedFile(path, staleAge);
    // The ending has the form QSaveFile gives its temporary files. At 30 seconds it is younger
    // than the fresh files, so its age can't be why it is removed.
    const QString leftover = cachePath("broken.gif.Ab12Cd");
    writeCachedFile(leftover, 30);
    restartManager();
    // Below the threshold the start-up scan leaves even expired files and leftovers alone.
    QVERIFY(QFile::exists(stale.first()));
    QVERIFY(QFile::exists(leftover));

    // The download that brings the set to the threshold trims the folder.
    const QString path = preview ? previewPath("new") : originalPath("new");
    m_service.script("GET", path, {TestAnswer::withStatus(200, m_gifBytes)});
    QSignalSpy finished(m_manager.get(), preview ? &GiphyStickersManager::stickerPreviewDownloadFinished
                                                 : &GiphyStickersManager::stickerFileDownloadFinished);
    QString downloaded;
    if (preview) {
        downloaded = GiphyStickersManager::stickerPreviewPath(sha1Hex("new"));
        m_manager->downloadStickerPreview(mediaUrl(path), sha1Hex("new"));
    } else {
        downloaded = GiphyStickersManager::stickerFilePath(mediaUrl(path));
        QCOMPARE(m_manager->stickerFileUrl(gifEvent(mediaUrl(path))), QUrl());
    }
    QVERIFY(finished.wait(5000));
    // The files may go a little after the download is reported, so their removal is polled for and
    // not checked at once.
    QTRY_VERIFY(!QFile::exists(leftover));
    for (const QString& path : stale)
        QTRY_VERIFY(!QFile::exists(path));
    QVERIFY(QFile::exists(downloaded));
    for (const QString& path : fresh)
        QVERIFY2(QFile::exists(path), qPrintable(path));

    // The trimmed set still knows the kept files: the new one is served from disk.
    if (!preview)
        QCOMPARE(m_manager->stickerFileUrl(gifEvent(mediaUrl(path))), QUrl::fromLocalFile(downloaded));
}

void TestGiphyStickersManager::unsafeGifUrlsAreNotFetched_data()
{
    // The rows differ only in the URL and must all fail alike. Data functions run after
    // initTestCase(), so the origins of both servers are known here.
    QTest::addColumn<QUrl>("url");
    QTest::newRow("file") << QUrl("file:///etc/passwd");
    QTest::newRow("ftp") << QUrl("ftp://127.0.0.1/media/A/200.gif");
    QTest::newRow("data") << QUrl("data:image/gif;base64,R0lGODlhAQABAAAAACw=");
    // Another server than the service's media: the peer would learn when the item shows.
    QTest::newRow("other server on this machine") << QUrl(m_foreign.origin().toString() + "/media/A/200.gif");
    // Host and port are the service's own and only the scheme differs, so matching the address
    // alone would not be enough to refuse it.
    QTest::newRow("the service's address over another scheme")
        << QUrl(QStringLiteral("https://%1:%2/media/A/200.gif").arg(m_service.origin().host()).arg(m_service.origin().port()));
    QTest::newRow("real gif media host while the service is local") << QUrl("https://media.gifs.example/media/A/200.gif");
}

void TestGiphyStickersManager::unsafeGifUrlsAreNotFetched()
{
    QFETCH(QUrl, url);
    // init() clears only the main service's log, so requests to the second server are cleared
    // here.
    m_foreign.clearLog();
    NuvvTest::LogCapture log;
    QSignalSpy failed(m_manager.get(), &GiphyStickersManager::stickerFileDownloadFailed);
    QSignalSpy finished(m_manager.get(), &GiphyStickersManager::stickerFileDownloadFinished);
    // The refusal isn't visible in the return value, which is also empty while a download runs. It
    // arrives later as a signal.
    QCOMPARE(m_manager->stickerFileUrl(gifEvent(url)), QUrl());
    QVERIFY(failed.wait(5000));
    QTest::qWait(100);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toUrl(), url);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QFile::exists(GiphyStickersManager::stickerFilePath(url)));
    // Both servers must have seen nothing: the URL is refused before any connection, not after a
    // failed one.
    QCOMPARE(m_service.requests().size(), 0);
    QCOMPARE(m_foreign.requests().size(), 0);
    QCOMPARE(log.messages().filter(QStringLiteral("Refusing to fetch media from outside")).size(), 1);
}

void TestGiphyStickersManager::missingGifFailsOnce()
{
    const QUrl url = mediaUrl(originalPath("gone"));
    QSignalSpy failed(m_manager.get(), &GiphyStickersManager::stickerFileDownloadFailed);
    QCOMPARE(m_manager->stickerFileUrl(gifEvent(url)), QUrl());
    QVERIFY(failed.wait(5000));
    QTest::qWait(100);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!QFile::exists(GiphyStickersManager::stickerFilePath(url)));
    // No name was kept: the next ask fetches again.
    QCOMPARE(m_manager->stickerFileUrl(gifEvent(url)), QUrl());
    QVERIFY(failed.wait(5000));
    // Two asks made two requests, so a missing file isn't retried within one ask.
    QCOMPARE(m_service.requestCount(originalPath("gone")), 2);
}

void TestGiphyStickersManager::destructionAbortsSilently()
{
    TestAnswer held = TestAnswer::withStatus(200, m_gifBytes);
    held.stall = true;
    // A preview, a chat GIF and a catalogue page are all held, so the manager is destroyed with
    // each kind of request under way.
    m_service.script("GET", previewPath("d"), {held});
    m_service.script("GET", originalPath("d"), {held});
    m_service.script("GET", trendingPath, {held});
    QSignalSpy previewFailed(m_manager.get(), &GiphyStickersManager::stickerPreviewDownloadFailed);
    QSignalSpy fileFailed(m_manager.get(), &GiphyStickersManager::stickerFileDownloadFailed);
    QSignalSpy previewFinished(m_manager.get(), &GiphyStickersManager::stickerPreviewDownloadFinished);
    QSignalSpy fileFinished(m_manager.get(), &GiphyStickersManager::stickerFileDownloadFinished);
    m_manager->downloadStickerPreview(mediaUrl(previewPath("d")), sha1Hex("d"));
    m_manager->stickerFileUrl(gifEvent(mediaUrl(originalPath("d"))));
    m_manager->searchModel()->fetchMore(QModelIndex());
    // All three must have reached the service first, or the test would only show that requests not
    // yet sent are dropped.
    QTRY_COMPARE(m_service.requests().size(), 3);

    m_manager.reset();
    m_service.releaseStalled();
    QTest::qWait(200);
    // The spies keep their counts after the manager is gone. Neither the abort nor the late
    // answers may send a signal, as the receivers may be going away too.
    QCOMPARE(previewFailed.count() + fileFailed.count() + previewFinished.count() + fileFinished.count(), 0);
    // Nor may a cache file be left behind, since the next start would take it for a complete one.
    QVERIFY(!QFile::exists(GiphyStickersManager::stickerPreviewPath(sha1Hex("d"))));
    QVERIFY(!QFile::exists(GiphyStickersManager::stickerFilePath(mediaUrl(originalPath("d")))));
}

NUVV_TEST_MAIN(TestGiphyStickersManager)

#include "tst_giphystickersmanager.moc"

/*
 * Drives a GIF picker widget against a scripted HTTP test service and checks what it lists,
 * downloads, plays and reports. The service must be running and its address exported before the
 * factory is created; that factory then serves the whole run. Session and manager are made anew
 * for every test, and the tests build the picker last, on top of the manager. Listing replies come
 * from a table keyed by path, which the tests fill on their thread and the service reads on its
 * own, under one mutex. Requests logged by the service are the main evidence, so tests clear that
 * log before counting afresh.
 */
#include "testmain.h"

#include "declaredpicture.h"
#include "heldpool.h"
#include "logcapture.h"
#include "mediafiles.h"
#include "screenshots.h"
#include "testservice.h"

#include "chat_v2/giphyitemwidget.h"
#include "chat_v2/giphyview.h"
#include "chat_v2/giphywidget.h"

#include "factory.h"
#include "giphystickersmanager.h"
#include "models/giphystickersmodel.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "util/apppath.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMovie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <mutex>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QString trendingPath = QStringLiteral("/v1/gifs/trending");
const QString searchPath = QStringLiteral("/v1/gifs/search");

// Used both for the URL inside a listing and for the path scripted on the service, so the two
// cannot drift apart: "t0" gives /media/t0/200w_d.gif.
QString previewPath(const QString& id)
{
    return QStringLiteral("/media/%1/200w_d.gif").arg(id);
}

// Removes the plain files directly inside the folder; subfolders and hidden files stay. A folder
// that does not exist lists no files, so the call then does nothing.
void emptyFolder(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files)
        QFile::remove(file.absoluteFilePath());
}

} // namespace

class TestGiphyWidget : public QObject
{
    Q_OBJECT

    QUrl mediaUrl(const QString& path) const { return QUrl(m_service.origin().toString() + path); }

    // One listing object with two renditions: the original, whose URL a click is expected to
    // report, and the downsampled preview, which the cell downloads. Sizes are JSON strings, not
    // numbers.
    QJsonObject hit(const QString& id) const
    {
        const QJsonObject original{{"url", mediaUrl(QStringLiteral("/media/%1/giphy.gif").arg(id)).toString()},
                                   {"width", "480"},
                                   {"height", "270"},
                                   {"size", "1000"}};
        const QJsonObject preview{{"url", mediaUrl(previewPath(id)).toString()}, {"width", "200"}, {"height", "113"}};
        return QJsonObject{{"id", id}, {"images", QJsonObject{{"original", original}, {"fixed_width_downsampled", preview}}}};
    }

    // Wraps the hits in a "data" array, in the order of the ids. No ids gives {"data":[]}, a valid
    // page without hits, which serves as the reply for later offsets.
    QByteArray page(const QStringList& ids) const
    {
        QJsonArray data;
        for (const QString& id : ids)
            data.append(hit(id));
        return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
    }

    // A full page of 20 hits: more than the view shows, so it asks for no further page.
    QStringList fullPage(const QString& prefix) const
    {
        // The prefix keeps the ids of different listings apart: "t" gives t0 to t19, "s" gives s0
        // to s19.
        QStringList ids;
        for (int i = 0; i < 20; ++i)
            ids << prefix + QString::number(i);
        return ids;
    }

    // The listing of `path` answers `firstPage` at offset 0 and empty pages for more. By
    // offset, not in turn: the request for more of a picker the test before closed may
    // reach the service after this.
    void list(const QString& path, const QByteArray& firstPage)
    {
        // The service thread may be reading the table at this moment. An insert replaces the
        // former page of the path, so a test can change a listing while the picker is open.
        std::lock_guard<std::mutex> lock(m_listingsMutex);
        m_firstPages.insert(path, firstPage);
    }

    void list(const QString& path, const QStringList& ids) { list(path, page(ids)); }

    // On a service thread.
    TestAnswer listingAnswer(const NuvvTest::LoggedRequest& request)
    {
        // A request without an offset yields an empty string here, which is not "0", and so gets
        // the empty page. A path never passed to list() answers offset 0 with status 200 and an
        // empty body.
        const QString offset =
            QUrlQuery(QUrl::fromEncoded(request.target).query()).queryItemValue(QStringLiteral("offset"));
        std::lock_guard<std::mutex> lock(m_listingsMutex);
        return TestAnswer::withStatus(200, offset == QLatin1String("0") ? m_firstPages.value(request.path) : m_emptyPage);
    }

    // A shown picker whose trending tab lists `ids`, each preview answered by `preview`.
    bool showPicker(const QStringList& ids, const TestAnswer& preview)
    {
        // Listing and previews are set up before the picker exists, because showing it already
        // sends requests.
        list(trendingPath, ids);
        // Three equal answers are queued for a preview, so a repeated request, such as the retry
        // on hover, meets the same reply.
        for (const QString& id : ids)
            m_service.script("GET", previewPath(id), {preview, preview, preview});
        m_picker = std::make_unique<GiphyWidget>(m_manager.get(), nullptr);
        m_picker->show();
        if (!QTest::qWaitForWindowExposed(m_picker.get()))
            return false;
        // The lambda holds `ids` by reference, which is fine because it runs only inside qWaitFor.
        // Returning true means every listed id has its row, so callers may fetch cells at once.
        GiphyStickersModel* model = m_manager->searchModel();
        // The page is parsed on the shared thread pool, which a loaded machine may hold up.
        return QTest::qWaitFor([model, &ids] { return model->rowCount() == ids.size(); }, 15000);
    }

    GiphyItemWidget* item(int row) const
    {
        // Looks in the view of the current tab, so the same row number means another cell after a
        // tab switch. The result is null for a row past the end or one without such a widget,
        // hence the check in the callers.
        GiphyView* view = m_picker->currentView();
        return qobject_cast<GiphyItemWidget*>(view->indexWidget(view->model()->index(row, 0)));
    }

    // New searches: the first page of a search text (later pages carry an offset).
    int searches() const
    {
        // Counts since the last clearLog(). A search for "cats" that asks for offset 0 and then
        // for a further page still counts as one.
        const auto requests = m_service.requests(searchPath);
        return int(std::count_if(requests.begin(), requests.end(), [](const NuvvTest::LoggedRequest& request) {
            return QUrlQuery(QUrl::fromEncoded(request.target).query()).queryItemValue(QStringLiteral("offset"))
                   == QStringLiteral("0");
        }));
    }

    QString lastSearchText() const
    {
        // Takes the latest request whatever its offset, so a request for more results counts here,
        // unlike in searches(). Empty when nothing was searched since the log was cleared.
        const auto requests = m_service.requests(searchPath);
        return requests.isEmpty() ? QString()
                                  : QUrlQuery(QUrl::fromEncoded(requests.last().target).query())
                                        .queryItemValue(QStringLiteral("q"));
    }

private slots:
    void initTestCase()
    {
        // Written without the lock, which is fine because the service has not started yet and
        // nothing changes the page afterwards.
        m_emptyPage = page({});
        for (const QString& path : {trendingPath, searchPath})
            m_service.handle("GET", path, [this](const NuvvTest::LoggedRequest& request) { return listingAnswer(request); });
        QVERIFY(m_service.start());
        // Set after start(), when the origin is in use, and before the factory, so that program
        // code reading the variable from here on finds the test service.
        qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
        QVERIFY(NuvvTest::writeTwoFrameGif(m_folder.filePath(QStringLiteral("two.gif")), 8, 6));
        m_gifBytes = NuvvTest::readBytes(m_folder.filePath(QStringLiteral("two.gif")));
        m_factory = std::make_unique<Factory>();
        // wait() passes only for a signal that arrives while it runs, so this relies on
        // initSettings() returning before initialized is emitted.
        QSignalSpy initialized(m_factory.get(), &Factory::initialized);
        m_factory->initSettings(false);
        QVERIFY(initialized.wait(10000));
        m_factory->settings()->setUserName(QStringLiteral("olga"));
    }

    void init()
    {
        m_service.clearLog();
        // A preview left on disk by an earlier test could be shown without a download, which would
        // upset the tests that count preview requests.
        emptyFolder(Util::appPath(Util::GiphyThumbnails));
        m_session = std::make_unique<SessionManager>(BackendServerEnvironment::LiveBackend,
                                                     QStringLiteral("TALK;test;1;2;3"));
        m_session->setSessionState(SessionManager::Connected);
        m_manager = std::make_unique<GiphyStickersManager>(m_session.get(), QStringLiteral("en"));
    }

    void cleanup()
    {
        // Reverse order of creation: the picker was given the manager, and the manager the
        // session, both as plain pointers. Resetting an empty pointer is harmless, so tests that
        // never made a picker or dropped the manager themselves end here too. Stalled answers are
        // let go last, when no picker is left to receive them.
        m_picker.reset();
        m_manager.reset();
        m_session.reset();
        m_service.releaseStalled();
    }

    void typingSearchesAfterAPause()
    {
        QVERIFY(showPicker(fullPage("t"), TestAnswer::withStatus(200, m_gifBytes)));
        list(searchPath, fullPage("s"));

        // Four letters in a row: one search.
        QTest::keyClicks(m_picker->searchField(), QStringLiteral("cats"));
        QTRY_COMPARE_WITH_TIMEOUT(searches(), 1, 5000);
        // The first match alone would not show that the letters were joined; a second search
        // trailing behind would turn up within this second.
        QTest::qWait(1000);
        QCOMPARE(searches(), 1);

        // Three letters, a pause past the wait, one more: two searches.
        m_picker->searchField()->clear();
        // Brings searches() back to 0, so the counts below start with "dog".
        m_service.clearLog();
        list(searchPath, fullPage("d"));
        QTest::keyClicks(m_picker->searchField(), QStringLiteral("dog"));
        // The search for "dog" must reach the service before the next key, or both edits could
        // merge into a single search for "dogs".
        QTRY_COMPARE_WITH_TIMEOUT(searches(), 1, 5000);
        QCOMPARE(lastSearchText(), QStringLiteral("dog"));
        QTest::keyClick(m_picker->searchField(), Qt::Key_S);
        QTRY_COMPARE_WITH_TIMEOUT(searches(), 2, 5000);
        QCOMPARE(lastSearchText(), QStringLiteral("dogs"));
    }

    void aLongSearchTextIsHarmless()
    {
        QVERIFY(showPicker({"t0"}, TestAnswer::withStatus(200, m_gifBytes)));
        list(searchPath, QByteArray("no gif at all"));
        const QString text(1000, QLatin1Char('x'));
        m_picker->searchField()->setText(text);
        // QLineEdit::setText() emits textChanged but not textEdited, so the signal typing would
        // send is emitted by hand: one edit of 1000 characters instead of 1000 key presses.
        emit m_picker->searchField()->textEdited(text);
        QTRY_COMPARE_WITH_TIMEOUT(searches(), 1, 5000);
        QTest::qWait(200);
        // The reply is not JSON, so it adds no rows, and the trending row t0 is gone as well.
        QCOMPARE(m_manager->searchModel()->rowCount(), 0);
    }

    void aCachedPreviewShowsWithoutADownload()
    {
        // The type is spelled out because a bare {"c0"} would fit the QByteArray overload of
        // list() too.
        list(trendingPath, QStringList{"c0"});
        // The cached file is named by the object's hash: learnt from a first listing.
        GiphyStickersModel* model = m_manager->searchModel();
        // No picker exists yet to ask for rows, so the first page is requested by hand.
        model->fetchMore(QModelIndex());
        QTRY_COMPARE(model->rowCount(), 1);
        const QString hash = model->index(0, 0).data(GiphyStickersModel::StickerHashRole).toString();
        QFile cached(GiphyStickersManager::stickerPreviewPath(hash));
        QVERIFY(cached.open(QIODevice::WriteOnly));
        cached.write(m_gifBytes);
        cached.close();
        // Drops the row learnt above; otherwise showPicker() would find its one expected row
        // before the new listing arrived.
        m_manager->resetSearchResults();
        m_service.clearLog();

        // With 404 as the only answer, an unbroken cell can have got its picture only from the
        // cached file.
        QVERIFY(showPicker({"c0"}, TestAnswer::withStatus(404, QByteArray())));
        GiphyItemWidget* cell = item(0);
        QVERIFY(cell);
        QTRY_VERIFY(!cell->isLoading());
        QVERIFY(!cell->isBroken());
        QCOMPARE(cell->movie()->fileName(), cached.fileName());
        QTest::qWait(200);
        QCOMPARE(m_service.requestCount(previewPath("c0")), 0);

        // The preview is read on the pool: told again while the pool is held, the cell shows
        // its spinner until the pool reads it.
        NuvvTest::HeldPool pool;
        QVERIFY(pool.isHeld());
        // Carries the cell's own URL, which is what makes the cell react; the stalled preview test
        // sends a foreign URL and expects no change.
        emit m_manager->stickerPreviewDownloadFinished(cell->previewUrl());
        QTest::qWait(200);
        QVERIFY(cell->isLoading());
        pool.release();
        QTRY_VERIFY(!cell->isLoading());
        QVERIFY(!cell->isBroken());
    }

    void aFailedPreviewIsBrokenAndHoverRetries()
    {
        QVERIFY(showPicker({"f0"}, TestAnswer::withStatus(404, QByteArray())));
        GiphyItemWidget* cell = item(0);
        QVERIFY(cell);
        QTRY_VERIFY(cell->isBroken());
        QVERIFY(!cell->isLoading());
        // The number of requests made before the cell gives up is left open, so the retry is
        // measured against it: after 1 try, the check below passes from the 2nd on.
        const int tries = m_service.requestCount(previewPath("f0"));
        QVERIFY(tries >= 1);

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(cell, &enter);
        // Checked without returning to the event loop, so the hover handler itself must put the
        // cell back to loading.
        QVERIFY(cell->isLoading());
        QVERIFY(!cell->isBroken());
        QTRY_VERIFY(m_service.requestCount(previewPath("f0")) > tries);
        QTRY_VERIFY(cell->isBroken());
        QVERIFY(!NuvvTest::saveScreenshot(m_picker.get(), QStringLiteral("giphy-broken")).isEmpty());
    }

    // Each bomb of the picture corpus sent as a preview is refused before it is decoded: the
    // cell shows the broken picture and has nothing to play.
    void aBombPreviewIsBroken_data()
    {
        NuvvTest::addPictureBombRows();
    }

    void aBombPreviewIsBroken()
    {
        QFETCH(QString, path);
        const NuvvTest::LogCapture log;
        QVERIFY(showPicker({"b0"}, TestAnswer::withStatus(200, NuvvTest::readBytes(path))));
        GiphyItemWidget* cell = item(0);
        QVERIFY(cell);
        QTRY_VERIFY_WITH_TIMEOUT(cell->isBroken(), 20000);
        QVERIFY(!cell->isLoading());
        // The movie never took the bomb: it still holds the spinner of the program's resources.
        QVERIFY(cell->movie()->fileName().startsWith(QLatin1String(":/")));
    }

    void aStalledPreviewKeepsLoading()
    {
        TestAnswer held = TestAnswer::withStatus(200, m_gifBytes);
        held.stall = true;
        QVERIFY(showPicker({"w0"}, held));
        GiphyItemWidget* cell = item(0);
        QVERIFY(cell);
        // Makes sure the request has arrived, so the cell is waiting for a held reply and not
        // merely yet to ask.
        QTRY_COMPARE(m_service.requestCount(previewPath("w0")), 1);
        QTest::qWait(300);
        QVERIFY(cell->isLoading());
        // Hovering a loading cell changes nothing.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(cell, &enter);
        QCOMPARE(m_service.requestCount(previewPath("w0")), 1);

        // A ready preview of another GIF is none of its business.
        emit m_manager->stickerPreviewDownloadFinished(mediaUrl(previewPath("other")));
        QVERIFY(cell->isLoading());
    }

    void aLoadedPreviewPlaysOnHoverAndReportsItsGif()
    {
        QVERIFY(showPicker({"p0", "p1"}, TestAnswer::withStatus(200, m_gifBytes)));
        // The second row is used on purpose: a click that reported the first hit would give
        // /media/p0/giphy.gif and fail below.
        GiphyItemWidget* cell = item(1);
        QVERIFY(cell);
        QTRY_VERIFY(!cell->isLoading());
        QVERIFY(!cell->isBroken());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(cell, &enter);
        QCOMPARE(cell->movie()->state(), QMovie::Running);
        QCOMPARE(cell->cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(cell, &leave);
        QCOMPARE(cell->movie()->state(), QMovie::NotRunning);

        QSignalSpy selected(m_picker.get(), &GiphyWidget::giphySelected);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        QCOMPARE(selected.count(), 1);
        // The reported URL is that of the original rendition, not of the preview the cell plays.
        QCOMPARE(selected.at(0).at(0).toUrl(), mediaUrl(QStringLiteral("/media/p1/giphy.gif")));
        QVERIFY(!NuvvTest::saveScreenshot(m_picker.get(), QStringLiteral("giphy-picker")).isEmpty());
    }

    void thePlaceholderWordSwitchesToSearch()
    {
        QVERIFY(showPicker({"t0"}, TestAnswer::withStatus(200, m_gifBytes)));
        QLineEdit* field = m_picker->searchField();
        m_picker->tabs()->button(GiphyWidget::RecentTab)->click();
        QVERIFY(!field->isEnabled());
        QCOMPARE(m_picker->currentView(), m_picker->recentView());

        // The click position decides: with a word 40 pixels wide, x = 50 lies beside it and leaves
        // the field disabled, while x = 20 lies on it and opens the search tab.
        const int wordWidth = field->fontMetrics().horizontalAdvance(field->placeholderText());
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(wordWidth + 10, field->height() / 2));
        QVERIFY(!field->isEnabled());
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(wordWidth / 2, field->height() / 2));
        QVERIFY(field->isEnabled());
        QVERIFY(!field->isReadOnly());
        QCOMPARE(m_picker->currentView(), m_picker->searchView());
        QVERIFY(m_picker->tabs()->button(GiphyWidget::SearchTab)->isChecked());
    }

    void reopeningStartsEmptyWithFreshRecents()
    {
        QVERIFY(showPicker({"r0", "r1"}, TestAnswer::withStatus(200, m_gifBytes)));
        // Puts r1 among the recents, so that the drop to 0 on hiding and the return to 1 on
        // showing can both be seen.
        m_manager->setSelectedSticker(mediaUrl(QStringLiteral("/media/r1/giphy.gif")));
        QCOMPARE(m_manager->recentsModel()->rowCount(), 1);
        m_picker->searchField()->setText(QStringLiteral("abc"));

        m_picker->hide();
        QVERIFY(m_picker->searchField()->text().isEmpty());
        QCOMPARE(m_manager->searchModel()->rowCount(), 0);
        QCOMPARE(m_manager->recentsModel()->rowCount(), 0);

        m_service.clearLog();
        // One id instead of the former two, so a row count of 1 can come only from the new
        // listing.
        list(trendingPath, QStringList{"r0"});
        m_picker->show();
        // Compared at once: recents must be back when show() returns, while the trending rows have
        // to come from the service and are waited for.
        QCOMPARE(m_manager->recentsModel()->rowCount(), 1);
        QTRY_COMPARE(m_manager->searchModel()->rowCount(), 1);
        QCOMPARE(m_service.requestCount(searchPath), 0);
    }

    void badRepliesListNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no data") << QByteArray(R"({"meta":{}})");
        QTest::newRow("not json") << QByteArray("GIF89a\x01\x02");
        // Three objects that lack different parts: one is empty, one has an id but no images, one
        // has images without renditions.
        QTest::newRow("objects without fields") << QByteArray(R"({"data":[{},{"id":"x"},{"images":{}}]})");
    }

    void badRepliesListNothing()
    {
        QFETCH(QByteArray, body);
        list(trendingPath, body);
        m_picker = std::make_unique<GiphyWidget>(m_manager.get(), nullptr);
        m_picker->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_picker.get()));
        QTRY_VERIFY(m_service.requestCount(trendingPath) >= 1);
        // The log shows only that the request arrived; this leaves time for the reply to be parsed
        // into rows.
        QTest::qWait(200);
        // Whatever rows an object without fields makes, their cells hold no download.
        for (int row = 0; row < m_manager->searchModel()->rowCount(); ++row) {
            GiphyItemWidget* cell = item(row);
            QVERIFY(cell);
            QTRY_VERIFY(cell->isBroken());
        }
    }

    void aGoneManagerLeavesAQuietPicker()
    {
        QVERIFY(showPicker({"g0"}, TestAnswer::withStatus(200, m_gifBytes)));
        // The picker outlives its manager here. Typing, hiding and showing normally reach the
        // manager, and the test passes by getting through all three without a crash.
        m_manager.reset();
        QTest::keyClicks(m_picker->searchField(), QStringLiteral("x"));
        m_picker->hide();
        m_picker->show();
    }

private:
    QTemporaryDir m_folder;
    std::mutex m_listingsMutex;
    QHash<QString, QByteArray> m_firstPages;
    QByteArray m_emptyPage;
    // Declared after the mutex, the table and the empty page that its handler reads, so it is
    // destroyed before them.
    TestService m_service;
    QByteArray m_gifBytes;
    std::unique_ptr<Factory> m_factory;
    // Session, manager and picker are declared in order of dependence, so destruction runs in the
    // same order as cleanup().
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<GiphyStickersManager> m_manager;
    std::unique_ptr<GiphyWidget> m_picker;
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file.
NUVV_TEST_MAIN(TestGiphyWidget)
#include "tst_giphywidget.moc"

/*
 * Fetches GIF stickers in pages, keeps the recently used ones and downloads GIF files and previews
 * into two disk caches. Sticker objects collect in a catalogue with an index from URL to position,
 * and look-ups fall back to the recents. Downloads are appended to the queue of their cache and
 * started from the event loop; a finished or failed one frees its slot and moves the queue on.
 * Scanning and trimming the folders runs on worker threads, whose watchers bring the names found
 * back to the manager.
 */
#include "giphystickersmanager.h"

#include "clientservices.h"
#include "models/giphystickersmodel.h"
#include "requests/filedownloadrequest.h"
#include "requests/giphystickersrequest.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "storage/stickerevent.h"
#include "util/apppath.h"
#include "util/clock.h"
#include "util/logging.h"
#include "util/picturecheck.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStandardItem>
#include <QTimer>
#include <QVector>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int maxRecentGifs = 20;
// Each new text restarts this wait, so the old results are removed only after a pause in typing.
constexpr int searchDebounceMs = 800;
// Counted for each cache by itself, so files and previews together can reach eight.
constexpr int maxGifDownloads = 4;
constexpr int freshPreviewSecs = 900;
constexpr int freshGifDays = 7;
const QString cachedGifSuffix = QStringLiteral(".gif");

} // namespace

// The types of the manager's Private members are not in the anonymous namespace: a class
// with outside linkage cannot hold them in a unity unit.
namespace GiphyStickersCache {

// The two disk caches: full GIF files and the picker's previews.
enum class GifCacheKind { Files, Previews };

} // namespace GiphyStickersCache

using GiphyStickersCache::GifCacheKind;

namespace {

QString gifCacheFolder(GifCacheKind kind)
{
    return Util::appPath(kind == GifCacheKind::Files ? Util::Giphy : Util::GiphyThumbnails);
}

// Serves twice: a trim starts when this many names are known, and it keeps no more files than
// this.
int gifCacheFileLimit(GifCacheKind kind)
{
    return kind == GifCacheKind::Files ? 500 : 250;
}

QString gifCachePath(GifCacheKind kind, const QString& baseName)
{
    return gifCacheFolder(kind) + QDir::separator() + baseName + cachedGifSuffix;
}

// A modification time in the future counts as fresh.
bool isFreshGifFile(const QFileInfo& file, GifCacheKind kind, const QDateTime& now)
{
    if (!file.exists())
        return false;
    const QDateTime modified = file.lastModified().toUTC();
    // The limit is inclusive: a preview modified 900 seconds ago is fresh, one of 901 seconds is
    // not.
    if (kind == GifCacheKind::Previews)
        return modified.secsTo(now) <= freshPreviewSecs;
    // Counts changes of the UTC date, not spans of 24 hours: a file written at 23:59 is one day
    // old two minutes later. Day 7 is still fresh, day 8 is not.
    return modified.daysTo(now.toUTC()) <= freshGifDays;
}

// The SHA-1 in hexadecimal has 40 characters and no dot, so it is a valid file name and
// QFileInfo::baseName(), which cuts at the first dot, gives it back whole.
QString gifFileBaseName(const QUrl& url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toString().toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Runs on a worker thread and therefore works on its own arguments only. The pattern wants the
// name to end in .gif, so leftovers with a further ending are not counted as cached.
QSet<QString> scanGifCacheFolder(const QString& folder)
{
    QSet<QString> names;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.gif")}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files)
        names.insert(file.baseName());
    return names;
}

// Keeps the newest fresh files up to the cache's limit and deletes the rest. Leftovers
// of interrupted downloads go too, except those of downloads still running.
QSet<QString> trimGifCacheFolder(const QString& folder, GifCacheKind kind, const QDateTime& now,
                                 const QSet<QString>& downloading)
{
    const int limit = gifCacheFileLimit(kind);
    QSet<QString> kept;
    // The wider pattern finds the leftovers too. Sorting by time puts the newest first, so the
    // index below is the rank by age, leftovers included.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.gif*")}, QDir::Files, QDir::Time);
    for (int i = 0; i < files.size(); ++i) {
        const QFileInfo& file = files.at(i);
        // For abc.gif.part the base name is abc, and abc.gif differs from the full name, so it is
        // a leftover; for abc.gif the two are equal.
        const bool isLeftover = file.fileName() != file.baseName() + cachedGifSuffix;
        if (isLeftover && downloading.contains(file.baseName()))
            continue;
        if (!isLeftover && i < limit && isFreshGifFile(file, kind, now))
            kept.insert(file.baseName());
        else
            QFile::remove(file.absoluteFilePath());
    }
    return kept;
}

// Running requests leave without a word.
template <typename Requests>
void discardGifRequests(const Requests& requests)
{
    // A QMap iterates over its values, so the same loop serves the map of downloads and the list
    // of searches.
    for (const auto& request : requests) {
        // The entries are guarded pointers and read as null once their request has been deleted.
        if (!request)
            continue;
        request->dropUnanswered(nullptr);
    }
}

QString stickerOriginalUrlText(const QJsonObject& sticker)
{
    return sticker.value(QLatin1String("original_url")).toString();
}

} // namespace

namespace GiphyStickersCache {

// One disk cache: its download queue of (base name, URL), the running downloads, the
// names believed on disk and its trim task.
struct GifCache
{
    explicit GifCache(GifCacheKind kind)
        : kind(kind)
    {
    }

    const GifCacheKind kind;
    // Base names without the ending. They are a hint only: before a file is used, its existence
    // and age are checked on disk.
    QSet<QString> names;
    QList<QPair<QString, QUrl>> queue;
    // Keyed by base name, so one file has at most one download running. The size of the map is the
    // number of slots in use.
    QMap<QString, QPointer<FileDownloadRequest>> active;
    QFutureWatcher<QSet<QString>> pruneWatcher;
};

} // namespace GiphyStickersCache

using GiphyStickersCache::GifCache;

// The manager's state and its download machinery. Both caches are members, so the pointers to them
// that the callbacks capture hold as long as this object does; the callbacks use q as their
// context.
class GiphyStickersManager::Private
{
public:
    Private(GiphyStickersManager* q, SessionManager* session, const QString& language)
        : q(q)
        , session(session)
        , applicationLanguage(language)
    {
    }

    QJsonObject lookUp(const QHash<QUrl, int>& index, const QList<QJsonObject>& list, const QUrl& url) const
    {
        // A URL without an entry gives -1, and that or a position past the end yields an empty
        // object, which the callers take for not found.
        const int position = index.value(url, -1);
        return position >= 0 && position < list.size() ? list.at(position) : QJsonObject();
    }

    void rebuildRecentsIndex()
    {
        // Putting a sticker at the front shifts the positions of the others, so the index is built
        // anew instead of patched.
        recentsIndex.clear();
        for (int i = 0; i < recents.size(); ++i)
            recentsIndex.insert(QUrl(stickerOriginalUrlText(recents.at(i))), i);
    }

    void saveRecents() const
    {
        if (Settings* settings = ClientServices::settings())
            settings->setGiphiesRecents(recents);
    }

    void watchPrune(GifCache& cache)
    {
        // The watcher is connected once and serves each later trim of its cache. The names the
        // trim kept then become the known names.
        GifCache* target = &cache;
        QObject::connect(&cache.pruneWatcher, &QFutureWatcherBase::finished, q,
                         [target] { target->names = target->pruneWatcher.result(); });
    }

    void startScan(GifCache& cache);
    void processQueue(GifCache& cache);
    void startNext(GifCache& cache);
    void downloadFinished(GifCache& cache, const QString& baseName, const QUrl& url);
    // Tells of a download that brought no usable GIF and goes on with the queue.
    void failed(GifCache& cache, const QString& baseName, const QUrl& url);
    void downloadFailed(GifCache& cache, const QString& baseName, const QUrl& url, FileDownloadRequest* request);
    void scheduleQueue(GifCache& cache);
    void prune(GifCache& cache);
    void abort(GifCache& cache);

    void emitFinished(const GifCache& cache, const QUrl& url)
    {
        if (cache.kind == GifCacheKind::Files)
            emit q->stickerFileDownloadFinished(url);
        else
            emit q->stickerPreviewDownloadFinished(url);
    }

    GiphyStickersManager* const q;
    QList<QPointer<GiphyStickersRequest>> pendingSearches;
    QPointer<SessionManager> session;
    GiphyStickersModel* searchModel = nullptr;
    GiphyStickersModel* recentsModel = nullptr;
    QTimer* searchDebounce = nullptr;
    // Holds positions in the catalogue list, and several URLs may share one. Whoever removes from
    // the list has to renumber this index, as forgetSticker() does.
    QHash<QUrl, int> catalogueIndex;
    QList<QJsonObject> catalogue;
    // Positions in the recents list, used as row numbers of the recents model as well.
    QHash<QUrl, int> recentsIndex;
    QList<QJsonObject> recents;
    GifCache files{GifCacheKind::Files};
    GifCache previews{GifCacheKind::Previews};
    QString searchText;
    // While this is empty, requests use the application's language.
    QString searchLanguage;
    const QString applicationLanguage;
};

void GiphyStickersManager::Private::startScan(GifCache& cache)
{
    auto* watcher = new QFutureWatcher<QSet<QString>>(q);
    GifCache* target = &cache;
    // The handler runs with the manager as its context, so the names are changed there and not on
    // the worker thread. The trim has to wait for them, since their count decides whether it runs.
    QObject::connect(watcher, &QFutureWatcherBase::finished, q, [this, watcher, target] {
        target->names = watcher->result();
        watcher->deleteLater();
        prune(*target);
    });
    watcher->setFuture(QtConcurrent::run(scanGifCacheFolder, gifCacheFolder(cache.kind)));
}

void GiphyStickersManager::Private::prune(GifCache& cache)
{
    // Below the limit stale files may stay on disk, because startNext() and stickerFileUrl() check
    // the age themselves. One trim at a time is enough for a folder.
    if (cache.names.size() < gifCacheFileLimit(cache.kind) || cache.pruneWatcher.isRunning())
        return;
    // The worker gets a copy of the keys, because the map goes on changing while the trim runs.
    const QSet<QString> downloading(cache.active.keyBegin(), cache.active.keyEnd());
    cache.pruneWatcher.setFuture(QtConcurrent::run(trimGifCacheFolder, gifCacheFolder(cache.kind), cache.kind,
                                                   Clock::nowUtc(), downloading));
}

void GiphyStickersManager::Private::processQueue(GifCache& cache)
{
    // Each call takes one entry off the queue, so the loop ends even when the cache answers them
    // all and no slot fills up.
    while (!cache.queue.isEmpty() && cache.active.size() < maxGifDownloads)
        startNext(cache);
}

void GiphyStickersManager::Private::scheduleQueue(GifCache& cache)
{
    GifCache* target = &cache;
    QTimer::singleShot(0, q, [this, target] { processQueue(*target); });
}

void GiphyStickersManager::Private::startNext(GifCache& cache)
{
    const QPair<QString, QUrl> next = cache.queue.takeFirst();
    const QString& baseName = next.first;
    const QUrl& url = next.second;
    const QString path = gifCachePath(cache.kind, baseName);

    // A known and fresh file is reported at once and takes no slot. If it is gone or too old, its
    // name is dropped and the download goes ahead.
    if (cache.names.contains(baseName)) {
        if (isFreshGifFile(QFileInfo(path), cache.kind, Clock::nowUtc())) {
            emitFinished(cache, url);
            return;
        }
        cache.names.remove(baseName);
    }
    // The running download reports for its own URL.
    if (cache.active.contains(baseName))
        return;

    auto* request = new FileDownloadRequest(session.data());
    GifCache* target = &cache;
    // Entered before sending, so that the slot is counted and the handlers find the entry to
    // remove.
    cache.active.insert(baseName, request);
    request->setRetryCount(0);
    request->setFilePath(path);
    request->setUrl(url);
    request->sendOnce(
        q, [this, target, baseName, url] { downloadFinished(*target, baseName, url); },
        [this, target, baseName, url, request] { downloadFailed(*target, baseName, url, request); });
}

void GiphyStickersManager::Private::downloadFinished(GifCache& cache, const QString& baseName, const QUrl& url)
{
    // A GIF whose data cannot be what it declares never reaches a decoder.
    const QString path = gifCachePath(cache.kind, baseName);
    if (!PictureCheck::isPlausibleFile(path)) {
        QFile::remove(path);
        failed(cache, baseName, url);
        return;
    }
    // The slot must be free before the queue runs, or four running downloads would block it. The
    // name is entered before the signal, so that a receiver calling stickerFileUrl() already gets
    // the path.
    cache.active.remove(baseName);
    cache.names.insert(baseName);
    emitFinished(cache, url);
    processQueue(cache);
    prune(cache);
}

void GiphyStickersManager::Private::downloadFailed(GifCache& cache, const QString& baseName, const QUrl& url,
                                                  FileDownloadRequest* request)
{
    qCWarning(lcNetwork) << request->networkError();
    failed(cache, baseName, url);
}

void GiphyStickersManager::Private::failed(GifCache& cache, const QString& baseName, const QUrl& url)
{
    // The name is not entered, so a later request for this URL downloads it again. The entry does
    // not go back into the queue by itself.
    cache.active.remove(baseName);
    if (cache.kind == GifCacheKind::Files)
        emit q->stickerFileDownloadFailed(url);
    else
        emit q->stickerPreviewDownloadFailed(url);
    scheduleQueue(cache);
}

void GiphyStickersManager::Private::abort(GifCache& cache)
{
    // Waiting downloads vanish without a failure signal. The known names stay, as the files on
    // disk are not touched.
    cache.queue.clear();
    discardGifRequests(cache.active);
    cache.active.clear();
}

GiphyStickersManager::GiphyStickersManager(SessionManager* session, const QString& language, QObject* parent)
    : QObject(parent)
    , d(new Private(this, session, language))
{
    d->searchModel = new GiphyStickersModel(this);
    connect(d->searchModel, &GiphyStickersModel::requestFetchStickers, this, &GiphyStickersManager::fetchStickers);
    d->searchDebounce = new QTimer(this);
    d->searchDebounce->setSingleShot(true);
    d->searchDebounce->setInterval(searchDebounceMs);
    // The timeout only empties the list; pages are fetched through the model's request signal
    // connected above.
    connect(d->searchDebounce, &QTimer::timeout, this, &GiphyStickersManager::resetSearchResults);
    d->recentsModel = new GiphyStickersModel(this);
    d->recentsModel->setPagingMode(0);
    // Connected before the scans start, because the end of a scan can begin a trim on these
    // watchers.
    d->watchPrune(d->files);
    d->watchPrune(d->previews);
    d->startScan(d->files);
    d->startScan(d->previews);
}

GiphyStickersManager::~GiphyStickersManager()
{
    // The handlers of running requests use the private object, so the requests are discarded while
    // it still exists.
    abortDownloads();
    discardGifRequests(d->pendingSearches);
}

QString GiphyStickersManager::language() const
{
    return d->applicationLanguage;
}

GiphyStickersModel* GiphyStickersManager::searchModel() const
{
    return d->searchModel;
}

GiphyStickersModel* GiphyStickersManager::recentsModel() const
{
    return d->recentsModel;
}

void GiphyStickersManager::setRecentStickers(const QList<QJsonObject>& recents)
{
    // Stores the list only. The model and the index show it after reloadRecentStickers().
    d->recents = recents;
}

void GiphyStickersManager::setSearchText(const QString& text, const QLocale& inputLocale)
{
    d->searchText = text;
    // Keeps the language part of the locale name: de_DE gives de.
    d->searchLanguage = inputLocale.name().split(QLatin1Char('_')).value(0);
    d->searchDebounce->start();
}

void GiphyStickersManager::clearSearch()
{
    // The rows shown stay and a running wait goes on; the next page fetched is a trending one.
    d->searchText.clear();
    d->searchLanguage.clear();
}

void GiphyStickersManager::resetSearchResults()
{
    // A late answer to the old search would add its rows to the new results, and an entry left in
    // the list would make fetchStickers() return early.
    discardGifRequests(d->pendingSearches);
    d->pendingSearches.clear();
    d->searchModel->removeRows(0, d->searchModel->rowCount());
}

void GiphyStickersManager::fetchStickers()
{
    // A page still on its way would be asked for again at the same offset and its GIFs
    // shown twice; the view asks once more when the rows arrive.
    d->pendingSearches.removeAll(nullptr);
    if (!d->pendingSearches.isEmpty())
        return;
    const int mode = d->searchText.isEmpty() ? GiphyStickersRequest::Trending : GiphyStickersRequest::Search;
    auto* request = new GiphyStickersRequest(mode, d->session.data());
    request->setLanguage(d->searchLanguage.isEmpty() ? d->applicationLanguage : d->searchLanguage);
    request->setSearchText(d->searchText);
    d->pendingSearches.append(request);
    // The rows already shown are the offset: with 25 rows the next page starts at 25, and after
    // resetSearchResults() it starts at 0 again.
    request->setOffset(d->searchModel->rowCount());
    request->sendOnce(
        this,
        [this, request] {
            d->pendingSearches.removeAll(request);
            QList<QStandardItem*> rows;
            const QList<QJsonObject> stickers = request->stickers();
            for (const QJsonObject& sticker : stickers) {
                const QUrl url(stickerOriginalUrlText(sticker));
                // A GIF that an earlier page brought keeps its catalogue entry, but it still gets
                // a row in this result.
                if (!d->catalogueIndex.contains(url)) {
                    d->catalogue.append(sticker);
                    d->catalogueIndex.insert(url, d->catalogue.size() - 1);
                }
                rows.append(d->searchModel->createItem(sticker));
            }
            if (!rows.isEmpty())
                d->searchModel->invisibleRootItem()->appendRows(rows);
        },
        [this, request] {
            qCWarning(lcNetwork) << request->networkError();
            // Clears the way for the next fetch; the failed page is not asked for again here.
            d->pendingSearches.removeAll(request);
        });
}

void GiphyStickersManager::reloadRecentStickers()
{
    d->recentsModel->removeRows(0, d->recentsModel->rowCount());
    d->recentsIndex.clear();
    QList<QStandardItem*> rows;
    for (int i = 0; i < d->recents.size(); ++i) {
        rows.append(d->recentsModel->createItem(d->recents.at(i)));
        d->recentsIndex.insert(QUrl(stickerOriginalUrlText(d->recents.at(i))), i);
    }
    if (!rows.isEmpty())
        d->recentsModel->invisibleRootItem()->appendRows(rows);
}

void GiphyStickersManager::setSelectedSticker(QUrl originalUrl)
{
    const QJsonObject sticker = stickerForUrl(originalUrl);
    // A URL found neither in the catalogue nor in the recents changes nothing.
    if (sticker.isEmpty())
        return;

    const QUrl fileUrl(stickerOriginalUrlText(sticker));
    d->files.queue.append({gifFileBaseName(fileUrl), fileUrl});
    // Started from the event loop, so a file already in the cache is not reported before this
    // method has returned.
    QTimer::singleShot(0, this, &GiphyStickersManager::processDownloadQueue);

    const auto recent = d->recentsIndex.constFind(originalUrl);
    if (recent != d->recentsIndex.cend()) {
        if (*recent >= 0 && *recent < d->recentsModel->rowCount())
            d->recentsModel->removeRow(*recent);
        d->recents.removeAll(sticker);
    }
    d->recents.prepend(sticker);
    d->recentsModel->insertRow(0, d->recentsModel->createItem(sticker));
    // A call adds at most one entry, so removing one brings a list of 21 back to 20.
    if (d->recents.size() > maxRecentGifs) {
        d->recents.removeLast();
        d->recentsModel->removeRow(d->recentsModel->rowCount() - 1);
    }
    // The positions have shifted, so the index follows once the list is final, before the next
    // look-up uses it.
    d->rebuildRecentsIndex();
    d->saveRecents();
}

QJsonObject GiphyStickersManager::stickerForUrl(const QUrl& originalUrl) const
{
    // The catalogue comes first; the recents cover stickers that no page or single request has
    // brought so far.
    const QJsonObject catalogued = d->lookUp(d->catalogueIndex, d->catalogue, originalUrl);
    return catalogued.isEmpty() ? d->lookUp(d->recentsIndex, d->recents, originalUrl) : catalogued;
}

int GiphyStickersManager::stickerFileSize(const EventStorage::StickerEvent& event)
{
    if (!event.hiUrl().isValid())
        return -1;
    const QJsonObject sticker = stickerForUrl(event.hiUrl());
    if (!sticker.isEmpty())
        return GiphyStickersRequest::originalFileSize(sticker);
    // The timer fires after the caller's reference may have ended, so the event is copied. The -1
    // below means not known yet; stickerDownloadFinished tells when asking again is worthwhile.
    const EventStorage::StickerEvent copy = event;
    QTimer::singleShot(0, this, [this, copy] { downloadSticker(copy); });
    return -1;
}

QSize GiphyStickersManager::stickerSize(const EventStorage::StickerEvent& event) const
{
    return event.hiUrl().isValid() ? event.loSize() : QSize();
}

void GiphyStickersManager::downloadSticker(const EventStorage::StickerEvent& event)
{
    const QUrl hiUrl = event.hiUrl();
    auto* request = new GiphyStickersRequest(GiphyStickersRequest::ByIds, d->session.data());
    const QString gifId = event.gifId();
    // Without an id the last folder of the URL's path is taken: a path ending in
    // /media/abc/giphy.gif gives abc.
    request->setIds(gifId.isEmpty() ? hiUrl.toString().section(QLatin1Char('/'), -2, -2) : gifId);
    request->sendOnce(
        this,
        [this, request, hiUrl] {
            const QList<QJsonObject> stickers = request->stickers();
            if (stickers.isEmpty()) {
                emit stickerDownloadFailed(hiUrl);
            } else {
                d->catalogue.append(stickers.first());
                // Indexed under the event's own URL, which need not equal the one inside the
                // sticker, so that stickerFileSize() finds it for the same event.
                d->catalogueIndex.insert(hiUrl, d->catalogue.size() - 1);
                emit stickerDownloadFinished(hiUrl);
            }
        },
        [this, request, hiUrl] {
            qCWarning(lcNetwork) << request->networkError();
            emit stickerDownloadFailed(hiUrl);
        });
}

void GiphyStickersManager::forgetSticker(const QUrl& url)
{
    const int position = d->catalogueIndex.value(url, -1);
    if (position < 0 || position >= d->catalogue.size())
        return;
    const QJsonObject forgotten = d->catalogue.at(position);
    // Old position to new one; -1 for every copy of the forgotten object.
    QVector<int> moved(d->catalogue.size(), -1);
    QList<QJsonObject> kept;
    for (int i = 0; i < d->catalogue.size(); ++i) {
        // Equal copies go as well. With four stickers and the forgotten one at position 1, the new
        // positions are 0, -1, 1 and 2.
        if (d->catalogue.at(i) == forgotten)
            continue;
        moved[i] = kept.size();
        kept.append(d->catalogue.at(i));
    }
    for (auto it = d->catalogueIndex.begin(); it != d->catalogueIndex.end();) {
        const int newPosition = it.value() >= 0 && it.value() < moved.size() ? moved.at(it.value()) : -1;
        // Every URL that led to a dropped copy loses its entry. erase() already returns the next
        // one, so only the other branch steps on.
        if (newPosition < 0) {
            it = d->catalogueIndex.erase(it);
        } else {
            it.value() = newPosition;
            ++it;
        }
    }
    d->catalogue = kept;
}

QUrl GiphyStickersManager::stickerFileUrl(const EventStorage::StickerEvent& event)
{
    const QUrl hiUrl = event.hiUrl();
    if (!hiUrl.isValid())
        return QUrl();
    const QString baseName = gifFileBaseName(hiUrl);
    const QString path = gifCachePath(GifCacheKind::Files, baseName);
    if (d->files.names.contains(baseName)) {
        if (isFreshGifFile(QFileInfo(path), GifCacheKind::Files, Clock::nowUtc()))
            return QUrl::fromLocalFile(path);
        d->files.names.remove(baseName);
    }
    // An empty URL means that the file is on its way: stickerFileDownloadFinished or
    // stickerFileDownloadFailed reports the result for this URL.
    d->files.queue.append({baseName, hiUrl});
    QTimer::singleShot(0, this, &GiphyStickersManager::processDownloadQueue);
    return QUrl();
}

QString GiphyStickersManager::stickerFilePath(const QUrl& originalUrl)
{
    // Names the place only; the file need not exist.
    return gifCachePath(GifCacheKind::Files, gifFileBaseName(originalUrl));
}

QString GiphyStickersManager::stickerPreviewPath(const QString& hash)
{
    return gifCachePath(GifCacheKind::Previews, hash);
}

void GiphyStickersManager::downloadStickerPreview(QUrl downsampledUrl, QString hash)
{
    // The hash becomes the file name, so it has to be the one given to stickerPreviewPath().
    // Queuing a preview twice costs no second download while the first is running or its file is
    // fresh.
    d->previews.queue.append({hash, downsampledUrl});
    QTimer::singleShot(0, this, &GiphyStickersManager::processPreviewQueue);
}

void GiphyStickersManager::processDownloadQueue()
{
    d->processQueue(d->files);
}

void GiphyStickersManager::processPreviewQueue()
{
    d->processQueue(d->previews);
}

void GiphyStickersManager::abortDownloads()
{
    // Only the two caches are stopped; searches and requests for single stickers go on.
    d->abort(d->files);
    d->abort(d->previews);
}

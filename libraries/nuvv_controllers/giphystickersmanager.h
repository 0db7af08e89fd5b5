#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>

class GiphyStickersModel;
class QLocale;
class SessionManager;

namespace EventStorage {
class StickerEvent;
} // namespace EventStorage

// The one entry to the public GIF service: trending and search pages for the GIF
// picker, every GIF object seen so far, the user's recent GIFs, and the GIF files and
// their previews, fetched through two small download queues into two disk caches.
class GiphyStickersManager : public QObject
{
    Q_OBJECT

public:
    GiphyStickersManager(SessionManager* session, const QString& language, QObject* parent = nullptr);
    ~GiphyStickersManager() override;

    QString language() const;

    GiphyStickersModel* searchModel() const;
    GiphyStickersModel* recentsModel() const;
    // Replaces the recents; the recents model follows at the next reloadRecentStickers.
    void setRecentStickers(const QList<QJsonObject>& recents);

    // The picker's search field and keyboard; the listing resets 800 ms after the last change.
    void setSearchText(const QString& text, const QLocale& inputLocale);
    void clearSearch();
    void resetSearchResults();
    // Requests the page after the search model's rows.
    void fetchStickers();
    void reloadRecentStickers();

    // From the catalogue, else from the recents; empty when neither knows the URL.
    QJsonObject stickerForUrl(const QUrl& originalUrl) const;
    // The GIF file's byte size; -1 when the event has no GIF URL or the GIF is not known
    // yet (its metadata is then looked up).
    int stickerFileSize(const EventStorage::StickerEvent& event);
    QSize stickerSize(const EventStorage::StickerEvent& event) const;
    // The cached GIF file of the event when fresh; else empty, and the file is fetched.
    QUrl stickerFileUrl(const EventStorage::StickerEvent& event);
    // Drops a GIF whose file turned out unplayable from the catalogue.
    void forgetSticker(const QUrl& url);

    // Where a GIF file and a preview are cached.
    static QString stickerFilePath(const QUrl& originalUrl);
    static QString stickerPreviewPath(const QString& hash);

signals:
    void stickerFileDownloadFinished(QUrl originalUrl);
    void stickerFileDownloadFailed(QUrl originalUrl);
    void stickerDownloadFinished(QUrl originalUrl);
    void stickerDownloadFailed(QUrl originalUrl);
    void stickerPreviewDownloadFinished(QUrl downsampledUrl);
    void stickerPreviewDownloadFailed(QUrl downsampledUrl);

public slots:
    void setSelectedSticker(QUrl originalUrl);
    void downloadStickerPreview(QUrl downsampledUrl, QString hash);

private:
    void downloadSticker(const EventStorage::StickerEvent& event);
    void processDownloadQueue();
    void processPreviewQueue();
    void abortDownloads();

    class Private;
    const std::unique_ptr<Private> d;
};

#pragma once

#include "filetransfer/pendingrequests.h"
#include "storage/privatesessionevent.h"
#include "util/filewrite.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class SessionManager;

// Fetches a file or a thumbnail from cloud storage into a local folder, reuses a copy
// that is already there, and decrypts what a private session keeps apart.
class CloudMediaDownloader : public QObject
{
    Q_OBJECT

public:
    enum DownloadType {
        Thumbnail = 0,
        Media = 1,
    };
    Q_ENUM(DownloadType)

    // `requestParent` is the session every request goes through.
    explicit CloudMediaDownloader(QObject* requestParent, QObject* parent = nullptr);
    ~CloudMediaDownloader() override;

    // An empty `path` chooses the folder and names the file after `fileName`; an empty
    // `hash` skips the checksum checks.
    void downloadMedia(DownloadType type, const QUrl& url, const QString& fileName, const QString& path,
                       const QString& hash, const EventStorage::PrivateSessionEvent& privateSession);
    void downloadMediaInternal(DownloadType type, const QUrl& url, const QString& path, const QString& hash,
                               const EventStorage::PrivateSessionEvent& privateSession);

    QString thumbnailPath() const;
    QString mediaPath() const;
    // Why the last download could not be kept; None when it failed otherwise.
    Util::WriteFailure writeFailure() const { return m_writeFailure; }

signals:
    void thumbnailReceived();
    void mediaReceived();
    void downloadFailed();
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);

public slots:
    // Stops everything; nothing is emitted afterwards.
    void cancel();

private:
    void finish(DownloadType type, const QString& path, const EventStorage::PrivateSessionEvent& privateSession);
    void setReceived(DownloadType type, const QString& path);
    // Runs `work` on the global thread pool and hands its result to `done` here.
    template<typename Result, typename Work, typename Done>
    void runInPool(Work work, Done done);

    QPointer<QObject> m_requestParent;
    PendingRequests m_requests;
    QString m_thumbnailPath;
    QString m_mediaPath;
    Util::WriteFailure m_writeFailure = Util::WriteFailure::None;
    // The watchers of work still running in the pool.
    QList<QPointer<QObject>> m_watchers;
};

// Replaces the file at `path` with its content decrypted by the session's cipher, or
// removes it. Any thread. `failure` tells a failed write.
bool decryptMediaAsync(const QString& path, const EventStorage::PrivateSessionEvent& privateSession,
                       Util::WriteFailure* failure = nullptr);

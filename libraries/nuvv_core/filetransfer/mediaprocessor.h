#pragma once

#include "storage/privatesessionevent.h"

#include <QObject>
#include <QSize>
#include <QString>

class QFile;
class QFileInfo;
class QImage;

// Makes the copy of a file that goes to cloud storage: large JPEG photos are scaled and
// re-encoded to fit a size budget, images get a small JPEG thumbnail, and in a private
// session that keeps its media apart both are encrypted. The user's file is only read.
class MediaProcessor : public QObject
{
    Q_OBJECT

public:
    // A file prepared for upload. All texts empty, sizes invalid and size 0: the
    // preparation failed.
    struct LocalMediaMetaData
    {
        QString sourceFilePath;
        // The prepared copy, a temporary file left on disk.
        QString uploadFilePath;
        // Encrypted in private storage; empty for non-images.
        QString thumbnailFilePath;
        // In private storage only: the thumbnail unencrypted, for display.
        QString plainThumbnailFilePath;
        QString mimeType;
        // Lower-case hexadecimal MD5 of the upload file's bytes.
        QString hash;
        QSize imageSize;
        QSize thumbnailSize;
        qint64 fileSize = 0;
    };

    explicit MediaProcessor(QObject* parent = nullptr);

    // Prepares `path` on the global thread pool; mediaProcessed follows.
    void processMedia(const QString& path, const EventStorage::PrivateSessionEvent& privateSession);
    LocalMediaMetaData localMediaMetaData() const;

    // The whole preparation; any thread.
    static LocalMediaMetaData processMediaAsync(const QString& path,
                                                const EventStorage::PrivateSessionEvent& privateSession);
    // Fits a large JPEG into the size budget; other data stays as it is. False when
    // re-encoding failed.
    static bool compressImage(QByteArray& data, const QString& suffix);
    // A JPEG thumbnail in `folder` named after `source`; its path, empty on failure.
    static QString saveThumbnail(const QString& folder, const QFileInfo& source, const QImage& image,
                                 const EventStorage::PrivateSessionEvent& privateSession, QString* hash);
    // Writes `data`, encrypted in private storage; `hash` receives the MD5 of what is written.
    static bool writeData(QFile* file, const QByteArray& data, const EventStorage::PrivateSessionEvent& privateSession,
                          QString* hash);
    static bool writeData(QFile* file, const QImage& image, const QString& format,
                          const EventStorage::PrivateSessionEvent& privateSession, QString* hash);
    // Image types that are thumbnailed: readable and writable by Qt, plus GIF and JPEG.
    static bool isSupportedImageType(const QString& mimeType);

signals:
    void mediaProcessed();

private:
    LocalMediaMetaData m_localMediaMetaData;
};

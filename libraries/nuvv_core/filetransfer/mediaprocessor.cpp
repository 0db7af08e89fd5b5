/*
 * Reads the source file whole into memory and takes its bytes through one chain of steps on a pool
 * thread: plausibility check, JPEG compression, decoding, optional encryption, hashing and writing
 * to a temporary file. The steps are static, and the one thing they share, the set of image types,
 * is guarded by a mutex, so the worker touches no member of the object. The finished result is
 * stored in the object before mediaProcessed is emitted. Hash and file size describe the bytes
 * after compression and encryption. A step that fails ends the chain with an empty result.
 */
#include "filetransfer/mediaprocessor.h"

#include "filetransfer/filetransfer.h"
#include "util/apppath.h"
#include "util/logging.h"
#include "util/picturecheck.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTemporaryFile>
#include <QtConcurrent>

#include <memory>

namespace {

// In bytes (400 * 1024), compared with the encoded size of the file, not with its pixels.
constexpr int compressionThreshold = 409600;
constexpr int firstJpegQuality = 90;
constexpr int jpegQualityStep = 5;
constexpr int lowestJpegQuality = 60;
const QSize largestLandscapeImage(1600, 1200);
const QSize thumbnailBox(220, 220);
const QString thumbnailFormat = QStringLiteral("jpg");

// folder/base.XXXXXX.suffix, kept on disk after closing.
std::unique_ptr<QTemporaryFile> openMediaTemporaryFile(const QString& folder, const QFileInfo& source,
                                                       const QString& suffix)
{
    // baseName() ends at the first dot and completeSuffix(), used for the upload copy, begins
    // after it: "trip.day1.jpg" gives the template "trip.XXXXXX.day1.jpg", whose X's are replaced
    // on opening.
    auto file = std::make_unique<QTemporaryFile>(folder + QDir::separator() + source.baseName()
                                                 + QLatin1String(".XXXXXX.") + suffix);
    // Callers hold the file object in a unique_ptr; with automatic removal the finished file would
    // disappear as soon as that pointer goes out of scope.
    file->setAutoRemove(false);
    if (!file->open()) {
        qCDebug(lcCore) << "Error opening " << file->fileTemplate();
        return nullptr;
    }
    return file;
}

} // namespace

MediaProcessor::MediaProcessor(QObject* parent)
    : QObject(parent)
{
}

void MediaProcessor::processMedia(const QString& path, const EventStorage::PrivateSessionEvent& privateSession)
{
    auto* watcher = new QFutureWatcher<LocalMediaMetaData>(this);
    // Connected before setFuture(), so that a run that ends at once is not missed. Each call has
    // its own watcher; with overlapping runs the stored result is that of the run that finished
    // last. The signal comes after a failure too, so its receiver has to look at the result.
    connect(watcher, &QFutureWatcher<LocalMediaMetaData>::finished, this, [this, watcher] {
        m_localMediaMetaData = watcher->result();
        watcher->deleteLater();
        emit mediaProcessed();
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &MediaProcessor::processMediaAsync, path,
                                         privateSession));
}

MediaProcessor::LocalMediaMetaData MediaProcessor::localMediaMetaData() const
{
    return m_localMediaMetaData;
}

MediaProcessor::LocalMediaMetaData MediaProcessor::processMediaAsync(
    const QString& path, const EventStorage::PrivateSessionEvent& privateSession)
{
    const bool privateStorage = privateSession.usesPrivateStorage();
    const QString folder = privateStorage ? Util::temporaryPath(privateSession.conversationId(), Util::Temp)
                                          : Util::appPath(Util::Temp);
    if (folder.isEmpty()) {
        qCDebug(lcCore) << "No folder for the prepared copy of " << path;
        return {};
    }

    LocalMediaMetaData result;
    result.sourceFilePath = path;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        qCDebug(lcCore) << "Error opening " << path;
        return {};
    }
    QByteArray bytes = source.readAll();
    source.close();

    const QFileInfo sourceInfo(path);
    const std::unique_ptr<QTemporaryFile> upload = openMediaTemporaryFile(folder, sourceInfo,
                                                                          sourceInfo.completeSuffix());
    if (!upload)
        return {};
    result.uploadFilePath = QFileInfo(upload->fileName()).absoluteFilePath();
    // Taken from the source, since the upload copy is still empty here and may later hold
    // encrypted bytes.
    result.mimeType = QMimeDatabase().mimeTypeForFile(path).name();

    if (!isSupportedImageType(result.mimeType)) {
        if (!writeData(upload.get(), bytes, privateSession, &result.hash))
            return {};
    } else {
        // A picture whose data cannot be what it declares is never handed to a decoder.
        const QImage image = PictureCheck::isPlausible(bytes) && compressImage(bytes, sourceInfo.suffix())
            ? QImage::fromData(bytes)
            : QImage();
        // Null when the check, the compression or the decoding failed. The image is decoded from
        // the bytes after compression, so imageSize is that of the uploaded picture, not of the
        // source.
        if (image.isNull()) {
            qCDebug(lcCore) << "Couldn't load image from " << path;
            return {};
        }
        // The picture is fitted into the box with its proportions kept: 1600x1200 becomes 220x165.
        const QImage thumbnail = image.scaled(thumbnailBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        result.imageSize = image.size();
        result.thumbnailSize = thumbnail.size();
        if (!writeData(upload.get(), bytes, privateSession, &result.hash)) {
            qCDebug(lcCore) << "Can't save a file " << result.uploadFilePath;
            return {};
        }
        result.thumbnailFilePath = saveThumbnail(folder, sourceInfo, thumbnail, privateSession, nullptr);
        if (result.thumbnailFilePath.isEmpty())
            return {};
        if (privateStorage) {
            // The default-constructed session leads writeData past encryption. Both thumbnails
            // share folder and base name; the random part of the name keeps them apart.
            result.plainThumbnailFilePath = saveThumbnail(folder, sourceInfo, thumbnail,
                                                          EventStorage::PrivateSessionEvent(), nullptr);
            if (result.plainThumbnailFilePath.isEmpty())
                return {};
        }
    }
    upload->close();
    result.fileSize = upload->size();
    return result;
}

// Works on `data` in place. After a false return the bytes may be cleared or half written, so the
// caller must drop them.
bool MediaProcessor::compressImage(QByteArray& data, const QString& suffix)
{
    // The suffix decides, not the content: a large PNG passes through unchanged, and so does a
    // JPEG of exactly 409600 bytes.
    if (data.size() <= compressionThreshold
        || (suffix.compare(QLatin1String("JPEG"), Qt::CaseInsensitive) != 0
            && suffix.compare(QLatin1String("JPG"), Qt::CaseInsensitive) != 0))
        return true;

    const QImage original = QImage::fromData(data);
    QBuffer buffer(&data);
    QImage working = original;
    const int longSide = qMax(original.width(), original.height());
    const int shortSide = qMin(original.width(), original.height());
    // The box is turned for portraits: 4000x3000 becomes 1600x1200, 3000x4000 becomes 1200x1600.
    // As one side is over its limit here, the fit can only shrink.
    if (longSide > largestLandscapeImage.width() || shortSide > largestLandscapeImage.height()) {
        const QSize box = original.width() >= original.height() ? largestLandscapeImage
                                                                 : largestLandscapeImage.transposed();
        working = original.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        qCDebug(lcCore) << "Loading with scaled enabled to " << working.size() << " original size = "
                        << original.size();
    }

    const QByteArray format = suffix.toLocal8Bit();
    int quality = firstJpegQuality;
    // At most seven passes, with qualities 90, 85 and so on down to 60. The loop stops early once
    // the size fits; after the pass at 60 the data is accepted even if it is still over the
    // threshold.
    do {
        qCDebug(lcCore) << "Decrease image quality: " << quality << " Image size: " << data.size();
        data.clear();
        if (!buffer.open(QIODevice::WriteOnly)) {
            qCDebug(lcCore) << "Unable to open buffer.";
            return false;
        }
        if (!working.save(&buffer, format.constData(), quality)) {
            qCDebug(lcCore) << "Unable to save image into the buffer.";
            return false;
        }
        // The next pass opens the same buffer again, which needs it closed.
        buffer.close();
        // The next pass encodes what this one produced, not the scaled original.
        if (!working.loadFromData(data)) {
            qCDebug(lcCore) << "Unable to load image from the buffer.";
            return false;
        }
        quality -= jpegQualityStep;
    } while (quality >= lowestJpegQuality && data.size() > compressionThreshold);
    return true;
}

QString MediaProcessor::saveThumbnail(const QString& folder, const QFileInfo& source, const QImage& image,
                                      const EventStorage::PrivateSessionEvent& privateSession, QString* hash)
{
    const std::unique_ptr<QTemporaryFile> file = openMediaTemporaryFile(folder, source, thumbnailFormat);
    if (!file)
        return QString();
    const QString path = QFileInfo(file->fileName()).absoluteFilePath();
    if (!writeData(file.get(), image, thumbnailFormat, privateSession, hash)) {
        qCDebug(lcCore) << "Can't save an thumbnail " << path;
        return QString();
    }
    // The file is closed, and so flushed, when `file` goes out of scope on return; the caller gets
    // the path of a complete file.
    return path;
}

bool MediaProcessor::writeData(QFile* file, const QByteArray& data,
                               const EventStorage::PrivateSessionEvent& privateSession, QString* hash)
{
    QByteArray written;
    if (privateSession.usesPrivateStorage()) {
        if (!privateSession.encrypt(data, written)) {
            qCDebug(lcCore) << "Can't encrypt a file " << file->fileName();
            return false;
        }
    } else {
        written = data;
    }
    // Taken from `written`, so in private storage it is the hash of the encrypted bytes. It is set
    // before the write, and so counts only when true is returned.
    if (hash)
        *hash = QString::fromLatin1(FileTransfer::dataHashsum(written));
    return file->write(written) == written.size();
}

bool MediaProcessor::writeData(QFile* file, const QImage& image, const QString& format,
                               const EventStorage::PrivateSessionEvent& privateSession, QString* hash)
{
    // Encoded in memory first, because encryption and hash need the whole of the encoded bytes.
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly)) {
        qCDebug(lcCore) << "Unable to open buffer.";
        return false;
    }
    if (!image.save(&buffer, format.toLatin1().constData())) {
        qCDebug(lcCore) << "Can't save an image.";
        return false;
    }
    return writeData(file, data, privateSession, hash);
}

bool MediaProcessor::isSupportedImageType(const QString& mimeType)
{
    static QMutex guard;
    static QSet<QString> imageTypes;
    QMutexLocker locker(&guard);
    // An empty set means not built yet. Without an application object it stays empty and the
    // answer is false, so a call that comes too early does not fix the list. The lock is needed
    // because several pool threads may ask at once.
    if (imageTypes.isEmpty() && QCoreApplication::instance()) {
        const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
        for (const QByteArray& type : QImageWriter::supportedMimeTypes()) {
            if (readable.contains(type))
                imageTypes.insert(QString::fromLatin1(type));
        }
        // Added whatever the plugins report: Qt reads GIF but does not write it, so the loop above
        // would leave it out.
        imageTypes << QStringLiteral("image/gif") << QStringLiteral("image/jpg") << QStringLiteral("image/jpeg");
    }
    return imageTypes.contains(mimeType);
}

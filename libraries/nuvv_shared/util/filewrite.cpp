/*
 * Saves bytes or a picture to a path and reduces a failure to a reason that can be put into words
 * for the user. A picture is encoded in memory first and then takes the same way as plain bytes.
 * The reason is derived from errno, so each failing file step reads it before logging, which may
 * itself change errno.
 */
#include "util/filewrite.h"

#include "util/logging.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <cerrno>

namespace Util {

WriteFailure lastWriteFailure()
{
    const int error = errno;
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? WriteFailure::NoSpace : WriteFailure::Other;
}

QString writeFailureText(WriteFailure failure)
{
    switch (failure) {
    case WriteFailure::None:
        break;
    case WriteFailure::NoSpace:
        return QCoreApplication::translate("FileWrite", "Not enough disk space");
    case WriteFailure::Other:
        return QCoreApplication::translate("FileWrite", "The file could not be saved");
    }
    // Reached for None; the switch has no default.
    return QString();
}

WriteFailure writeFileWhole(const QString& path, const QByteArray& data)
{
    // The bytes go to a temporary file, which takes the place of the target only at commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const WriteFailure failure = lastWriteFailure();
        qCWarning(lcShared) << "Cannot write" << path << file.errorString();
        return failure;
    }
    // The buffered bytes meet a full disk at the flush; errno tells why only until the next call.
    if (file.write(data) != data.size() || !file.flush()) {
        const WriteFailure failure = lastWriteFailure();
        qCWarning(lcShared) << "Cannot write" << path << file.errorString();
        file.cancelWriting();
        return failure;
    }
    if (!file.commit()) {
        const WriteFailure failure = lastWriteFailure();
        qCWarning(lcShared) << "Cannot complete" << path << file.errorString();
        return failure;
    }
    return WriteFailure::None;
}

WriteFailure saveImageWhole(const QImage& image, const QString& path, const char* format, int quality)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name to tell the format from, so the path's last suffix stands in:
    // "a/photo.png" gives "png".
    QImageWriter writer(&buffer, format ? QByteArray(format) : QFileInfo(path).suffix().toLatin1());
    writer.setQuality(quality);
    if (!writer.write(image)) {
        qCWarning(lcShared) << "Cannot encode picture" << path << writer.errorString();
        // An encoding failure is no system call's, so errno is not consulted; the target has not
        // been touched yet.
        return WriteFailure::Other;
    }
    return writeFileWhole(path, encoded);
}

} // namespace Util

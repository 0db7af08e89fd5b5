/*
 * Decodes pictures under a size limit in stages: PictureCheck names the format, the declared size
 * is read, and only then are pixels decoded. The device, byte array and file entry points all end
 * in readBounded(), which chooses between Qt's reader and ScaledPngReader by the declared size.
 * saneSize() works out the target size there, and shrinkFile() uses the same path to rewrite an
 * oversized file. Failures come back as a null image or false.
 */
#include "util/boundedimage.h"

#include "util/filewrite.h"
#include "util/logging.h"
#include "util/picturecheck.h"
#include "util/scaledpngreader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace {

const QSize maxSize(BoundedImage::maxSide, BoundedImage::maxSide);

// Both sides must be within the bound, which is inclusive: 4096 × 4096 fits maxSize, 4097 × 1 does
// not.
bool fits(const QSize& size, const QSize& bound)
{
    return size.width() <= bound.width() && size.height() <= bound.height();
}

QImage readBounded(QImageReader& reader, const QSize& fit)
{
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty()) {
        qCDebug(lcShared) << "Picture of no readable size:" << reader.errorString();
        return QImage();
    }
    // The caller's fit can only tighten the limit: 8000 × 4000 with a fit of 200 × 200 gives 200 ×
    // 100.
    const QSize wanted = BoundedImage::saneSize(declared, fit.boundedTo(maxSize));
    if (wanted.isEmpty())
        return QImage();
    // The declared size decides here, not the wanted one, so a small fit does not let an oversized
    // picture through to Qt's reader.
    if (!fits(declared, maxSize)) {
        // Qt's own readers decode the whole picture before they scale it.
        QIODevice* device = reader.device();
        // Reading the size may have moved the device, so it goes back to the start before another
        // reader takes over.
        if (reader.format() != "png" || !device || !device->seek(0)) {
            qCWarning(lcShared) << "Refusing a" << reader.format() << "picture that declares" << declared
                                << "pixels";
            return QImage();
        }
        const QImage scaled = ScaledPngReader::read(device, wanted);
        if (scaled.isNull())
            qCWarning(lcShared) << "Cannot read a PNG picture that declares" << declared << "pixels";
        return scaled;
    }
    // A reader that cannot scale while reading returns the full picture, at most maxSide on a
    // side, and the size comparison after read() then scales it. The aspect can be ignored there
    // because `wanted` already carries it.
    if (wanted != declared && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(wanted);
    QImage image = reader.read();
    if (image.isNull())
        qCWarning(lcShared) << "Cannot read a picture:" << reader.errorString();
    else if (image.size() != wanted)
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

QImage BoundedImage::read(QIODevice* device, const QSize& fit)
{
    const QByteArray format = PictureCheck::plausibleFormat(device);
    if (format.isEmpty())
        return QImage();
    // Only the reader of the format the check walked decodes, whatever else would claim the
    // content or what it became meanwhile.
    QImageReader reader(device, format);
    reader.setAutoDetectImageFormat(false);
    return readBounded(reader, fit);
}

QImage BoundedImage::fromData(const QByteArray& data, const QSize& fit)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    return read(&buffer, fit);
}

QImage BoundedImage::fromFile(const QString& path, const QSize& fit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return read(&file, fit);
}

QSize BoundedImage::saneSize(const QSize& declared, const QSize& bound)
{
    if (declared == QSize())
        return declared;
    const QSize size(std::max(declared.width(), 0), std::max(declared.height(), 0));
    if (fits(size, bound))
        return size;
    // 10000 × 1 within 4096 × 4096 scales to 4096 × 0 and comes back as 4096 × 1.
    const QSize scaled = size.scaled(bound, Qt::KeepAspectRatio);
    // A thin picture keeps at least one pixel across.
    return QSize(std::max(scaled.width(), 1), std::max(scaled.height(), 1));
}

bool BoundedImage::shrinkFile(const QString& path)
{
    QFile file(path);
    const QByteArray format = file.open(QIODevice::ReadOnly) ? PictureCheck::plausibleFormat(&file) : QByteArray();
    if (format.isEmpty())
        return false;
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty() || fits(declared, maxSize))
        return true;
    const QImage image = readBounded(reader, maxSize);
    // Closed before saveImageWhole() writes to the same path.
    file.close();
    if (image.isNull())
        return false;
    return Util::saveImageWhole(image, path, format.constData()) == Util::WriteFailure::None;
}

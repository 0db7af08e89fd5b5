#pragma once

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

namespace NuvvTest {

// A one-colour JPEG at `path`; a `fileSize` above zero pads the file to that many bytes
// (a picture over a size limit). Empty when it cannot be written.
inline QString writeJpeg(const QString& path, const QSize& size, qint64 fileSize = 0, QColor colour = Qt::red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(path, "JPEG"))
        return QString();
    if (fileSize > 0) {
        QFile file(path);
        if (!file.resize(fileSize))
            return QString();
    }
    return path;
}

} // namespace NuvvTest

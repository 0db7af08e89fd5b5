#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

// Decodes a PNG row by row straight into a picture of `size`, averaging the pixels that
// fall into each target pixel: memory stays at the target picture and two rows, however
// large the PNG declares itself, up to its bound. Null for a damaged or interlaced PNG and
// for one beyond the bound (PictureCheck).
class ScaledPngReader
{
public:
    // The most it reads, however small it scales: reading costs time by the pixel (a PNG
    // of 20000 × 20000 took seconds), and a row is held whole.
    static constexpr int maxSide = 32768;
    static constexpr qint64 maxPixels = qint64(8192) * 8192;

    static QImage read(QIODevice* device, const QSize& size);
};

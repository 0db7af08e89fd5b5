#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

// Decodes a PNG row by row straight into a picture of `size`, averaging the pixels that
// fall into each target pixel: memory stays at the target picture and two rows, however
// large the PNG declares itself. Null for a damaged or interlaced PNG.
class ScaledPngReader
{
public:
    static QImage read(QIODevice* device, const QSize& size);
};

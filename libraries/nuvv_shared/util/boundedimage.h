#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

// Reads pictures that come from outside (avatars, user-log pictures, downloaded previews)
// without trusting the size they declare: a small file may declare 16000 × 16000 pixels,
// which decodes to a gigabyte. The declared size is read first; a picture within the
// bound is decoded as usual, a larger PNG is scaled down row by row while it is read (up to
// ScaledPngReader's bound), and any other larger picture is refused. Nothing is ever decoded beyond the bound, and no
// picture whose data cannot be what it declares, nor one of a format PictureCheck does not walk, is decoded at all;
// the reader of the format the check found is the only one that reads it.
class BoundedImage
{
public:
    // Generous for any picture shown on a screen: 64 MB decoded at most.
    static constexpr int maxSide = 4096;

    // The picture scaled down to fit `fit` (aspect kept; at most the bound) when it is
    // larger, as it is otherwise. Null for no picture, for one whose size cannot be read
    // and for one beyond the bound that cannot be scaled while it is read.
    static QImage read(QIODevice* device, const QSize& fit = QSize(maxSide, maxSide));
    static QImage fromData(const QByteArray& data, const QSize& fit = QSize(maxSide, maxSide));
    static QImage fromFile(const QString& path, const QSize& fit = QSize(maxSide, maxSide));

    // The declared size of a picture made fit for display: QSize() (no size) stays, other
    // negative sides become 0 and a size beyond `bound` is scaled to fit it, aspect kept.
    static QSize saneSize(const QSize& declared, const QSize& bound = QSize(maxSide, maxSide));

    // Rewrites the picture file at `path` in its own format when it declares more than the
    // bound. False for a picture beyond the bound that could not be rewritten within it
    // (then the file is as it was), for one whose data cannot be what it declares and for
    // content of no format the check walks; a picture of no readable size is left as it is.
    static bool shrinkFile(const QString& path);
};

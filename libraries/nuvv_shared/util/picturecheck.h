#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Whether picture bytes can be what they declare, and declare no more than the readers take
// (BoundedImage, ScaledPngReader), judged from their structure alone before any decoder
// sees them. Decoders allocate what a picture declares: a PNG of 52 bytes whose text chunk
// declares 1.7 GB had libpng allocate that much, a GIF of 33 bytes whose one pixel lies far
// off its screen had Qt make a picture of 270 MB, and an animated WebP of 12 KB had Qt
// allocate its canvas of 1 GB when asked for its size; a progressive JPEG of 280 KB with
// 20000 empty scans kept libjpeg busy for half a minute. PNG, GIF, WebP, icons, BMP and
// JPEG (its size, its scans and the work they ask) are walked; any other content is refused
// whatever its name says: an SVG drawing of 200 KB rendered for over a minute.
class PictureCheck
{
public:
    static bool isPlausible(const QByteArray& data);
    // The device's content from its position on, read without moving it; a sequential
    // device's content cannot be walked ahead and is refused.
    static bool isPlausible(QIODevice* device);
    // False also for a file that cannot be read.
    static bool isPlausibleFile(const QString& path);
    // The reader format the device's content passed as ("png", "gif", "jpeg", "webp", "ico"
    // or "bmp"); empty when it was refused.
    static QByteArray plausibleFormat(QIODevice* device);
};

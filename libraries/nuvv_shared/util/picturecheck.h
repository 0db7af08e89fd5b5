#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Whether picture bytes can be what they declare, judged from their structure alone before
// any decoder sees them. Decoders allocate what a picture declares: a PNG of 52 bytes whose
// text chunk declares 1.7 GB had libpng allocate that much, and one that declares 4096 ×
// 4096 pixels with a few bytes of image data had a 64 MB picture made for nothing. PNG and
// GIF are walked; other formats pass, as do bytes of no picture at all.
class PictureCheck
{
public:
    static bool isPlausible(const QByteArray& data);
    // The device's content from its position on, read without moving it; a sequential
    // device's content cannot be walked ahead and passes.
    static bool isPlausible(QIODevice* device);
    static bool isPlausibleFile(const QString& path);
};

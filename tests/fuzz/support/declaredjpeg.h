#pragma once

#include <QByteArray>

namespace NuvvFuzz {

// A grey progressive JPEG of `width` × `height` pixels made of `scans` scans that hold no
// data: a few bytes a scan, each of which a decoder answers with a pass over every block.
// 20000 scans over 4096 × 4096 are the 280 KB that kept the window busy for half a minute.
QByteArray declaredJpeg(int width, int height, int scans);

} // namespace NuvvFuzz

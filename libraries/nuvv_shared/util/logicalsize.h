#pragma once

#include <QPixmap>
#include <QSize>

namespace Util {

// The size a pixmap covers in device-independent pixels, rounded to whole pixels.
inline QSize logicalSize(const QPixmap& pixmap)
{
    const qreal ratio = pixmap.devicePixelRatio();
    return QSize(qRound(pixmap.width() / ratio), qRound(pixmap.height() / ratio));
}

} // namespace Util

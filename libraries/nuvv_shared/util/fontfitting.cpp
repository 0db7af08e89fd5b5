#include "util/fontfitting.h"

#include <QFontMetricsF>

#include <functional>

namespace Util {

namespace {

QFont shrinkWhile(const QFont& font, qreal step, const std::function<bool(const QFontMetricsF&)>& tooLarge)
{
    QFont fitted = font;
    // A step that does not shrink would never end; a pixel-sized font has no point size to shrink.
    if (step <= 0 || fitted.pointSizeF() <= 0)
        return fitted;
    while (tooLarge(QFontMetricsF(fitted))) {
        const qreal next = fitted.pointSizeF() - step;
        if (next <= 0)
            break;
        fitted.setPointSizeF(next);
    }
    return fitted;
}

} // namespace

QFont fitFontToSize(const QFont& font, const QString& text, qreal maxSize, qreal step)
{
    return shrinkWhile(font, step, [&](const QFontMetricsF& metrics) {
        return metrics.horizontalAdvance(text) > maxSize || metrics.height() > maxSize;
    });
}

QFont fitFontToHeight(const QFont& font, qreal maxHeight, qreal step)
{
    return shrinkWhile(font, step, [&](const QFontMetricsF& metrics) { return metrics.height() > maxHeight; });
}

} // namespace Util

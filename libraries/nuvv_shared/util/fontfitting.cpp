#include "util/fontfitting.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Util {

namespace {

// How many times too large the text is at the metrics' font: above 1 it does not fit.
using Excess = std::function<qreal(const QFontMetricsF&)>;

QFont withPointSize(QFont font, qreal pointSize)
{
    font.setPointSizeF(pointSize);
    return font;
}

// The first of the sizes `font`, one step less, two steps less and so on (while positive)
// at which the text fits, or the smallest of them. Each size measured loads a font, which
// costs as much as a frame's work on a first avatar: the walk starts near the size the
// first measure points at, text growing with its size, and then steps as a walk from the
// top would end.
QFont shrinkWhile(const QFont& font, qreal step, const Excess& excess)
{
    const qreal top = font.pointSizeF();
    // A step that does not shrink would never end; a pixel-sized font has no point size to shrink.
    if (step <= 0 || top <= 0)
        return font;
    const qreal atTop = excess(QFontMetricsF(font));
    if (atTop <= 1)
        return font;
    // The sizes are top - k * step for k up to `last`, the last positive one.
    int last = int(std::ceil(top / step));
    const auto sizeAt = [&](int k) { return top - k * step; };
    while (last > 0 && sizeAt(last) <= 0)
        --last;
    if (last == 0)
        return font;
    const auto fitsAt = [&](int k) { return excess(QFontMetricsF(withPointSize(font, sizeAt(k)))) <= 1; };
    int k = std::clamp(int((top - top / atTop) / step), 1, last);
    if (fitsAt(k)) {
        while (k > 1 && fitsAt(k - 1))
            --k;
        return withPointSize(font, sizeAt(k));
    }
    while (k < last) {
        ++k;
        if (fitsAt(k))
            break;
    }
    return withPointSize(font, sizeAt(k));
}

} // namespace

QFont fitFontToSize(const QFont& font, const QString& text, qreal maxSize, qreal step)
{
    return shrinkWhile(font, step, [&](const QFontMetricsF& metrics) {
        return maxSize > 0 ? std::max(metrics.horizontalAdvance(text), metrics.height()) / maxSize : qInf();
    });
}

QFont fitFontToHeight(const QFont& font, qreal maxHeight, qreal step)
{
    return shrinkWhile(font, step, [&](const QFontMetricsF& metrics) {
        return maxHeight > 0 ? metrics.height() / maxHeight : qInf();
    });
}

} // namespace Util

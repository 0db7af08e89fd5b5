/*
 * Samples single pixels of a rendered pixmap and compares them with expected colours. A test reads
 * a colour with at() and passes it to one of the two macros, which apply the tolerance checks and
 * print the colour as hex text on failure. The macros expand to QVERIFY2, so they need Qt Test and
 * return from the function that uses them.
 */
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <cstdlib>

// Pixel checks on composed pictures, in logical coordinates so that one test holds at
// every device pixel ratio.
namespace AvatarImages {

inline QSizeF logicalSize(const QPixmap& pixmap)
{
    return QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
}

// The colour of the device pixel under the logical point (x, y).
inline QColor at(const QPixmap& pixmap, qreal x, qreal y)
{
    // The products are cut to whole pixels: at ratio 2 the point (10.5, 3) reads device pixel (21,
    // 6).
    const qreal ratio = pixmap.devicePixelRatio();
    return pixmap.toImage().pixelColor(int(x * ratio), int(y * ratio));
}

inline bool near(const QColor& actual, const QColor& expected, int tolerance = 8)
{
    // The bound is inclusive and holds per channel: with tolerance 8, red 100 matches 108 but not
    // 109.
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

inline bool isTransparent(const QColor& color)
{
    return color.alpha() < 8;
}

inline QString describe(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

inline bool sameImage(const QPixmap& a, const QPixmap& b)
{
    // Converting both sides to one format keeps a mere difference in pixel storage from counting
    // as a different picture.
    return a.devicePixelRatio() == b.devicePixelRatio() &&
           a.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
               b.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace AvatarImages

// `actual` appears twice in the expansion, so pass an expression without side effects.
#define VERIFY_COLOR(actual, expected)                                                                   \
    QVERIFY2(AvatarImages::near((actual), (expected)),                                                   \
             qPrintable(AvatarImages::describe(actual) + QStringLiteral(" != ") + AvatarImages::describe(expected)))

#define VERIFY_TRANSPARENT(actual)                                                                       \
    QVERIFY2(AvatarImages::isTransparent(actual), qPrintable(AvatarImages::describe(actual) + QStringLiteral(" is not transparent")))

#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cstdlib>

// Helpers for checking what widgets paint, on grabbed images.
namespace GrabHelpers {

inline QImage grab(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline bool sameColor(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Pixels of the colour inside the area (the whole image when the area is null).
inline int countColor(const QImage& image, const QColor& color, QRect area = QRect(), int tolerance = 2)
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (sameColor(image.pixelColor(x, y), color, tolerance))
                ++count;
    return count;
}

inline QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// The four corner pixels of a window as the screen shows them (top left, top right, bottom
// left, bottom right); empty when the screen could not be read.
inline QList<QColor> cornersOnScreen(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QImage shown = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    if (shown.size() != frame.size())
        return {};
    const int right = shown.width() - 1;
    const int bottom = shown.height() - 1;
    return {shown.pixelColor(0, 0), shown.pixelColor(right, 0), shown.pixelColor(0, bottom),
            shown.pixelColor(right, bottom)};
}

// Whether the screen shows every corner of the window in `color`, waited for.
inline bool waitForCornersOnScreen(const QWidget* window, const QColor& color, QStringList* seen)
{
    QList<QColor> corners;
    const bool shown = QTest::qWaitFor([&] {
        corners = cornersOnScreen(window);
        return corners.size() == 4 && std::all_of(corners.cbegin(), corners.cend(), [&](const QColor& corner) {
                   return sameColor(corner, color, 8);
               });
    });
    seen->clear();
    for (const QColor& corner : qAsConst(corners))
        *seen << corner.name();
    return shown;
}

} // namespace GrabHelpers

#pragma once

#include <QPoint>
#include <QRect>

namespace Util {

// A window rectangle sized as fractions of `screen`, placed at `position` but kept on the screen.
QRect placeRectOnScreen(const QPoint& position, qreal widthFactor, qreal heightFactor, const QRect& screen);

} // namespace Util

/*
 * Sizes the window from the screen first, because the limits on its position depend on that size.
 */
#include "util/screenplacement.h"

#include <QtGlobal>

namespace Util {

QRect placeRectOnScreen(const QPoint& position, qreal widthFactor, qreal heightFactor, const QRect& screen)
{
    const int width = qRound(screen.width() * widthFactor);
    const int height = qRound(screen.height() * heightFactor);
    // The outer qMax wins, so a window wider than the screen starts at its left edge.
    const int x = qMax(screen.left(), qMin(screen.right() - width, position.x()));
    const int y = qMax(screen.top(), qMin(screen.bottom() - height, position.y()));
    return QRect(x, y, width, height);
}

} // namespace Util

/*
 * Moves a rectangle to one edge of a row's free room and takes its width and a gap off that room,
 * so successive calls line parts up side by side.
 */
#include "rowplacement.h"

namespace RowPlacement {

namespace {

void placeAtLeft(QRectF* rect, qreal* left)
{
    // With *left at 0, a part 32 wide lands at 5 and leaves *left at 37; the next starts at 42.
    rect->moveLeft(*left + 5);
    *left = rect->right();
}

void placeAtRight(QRectF* rect, qreal* right)
{
    rect->moveRight(*right - 5);
    *right = rect->left();
}

} // namespace

void placeOnNearSide(const QRectF& row, bool rtl, QRectF* rect, qreal* left, qreal* right)
{
    // Only the vertical centring lasts; the horizontal position is set next.
    rect->moveCenter(row.center());
    if (rtl)
        placeAtRight(rect, right);
    else
        placeAtLeft(rect, left);
}

void placeOnFarSide(const QRectF& row, bool rtl, QRectF* rect, qreal* left, qreal* right)
{
    rect->moveCenter(row.center());
    if (rtl)
        placeAtLeft(rect, left);
    else
        placeAtRight(rect, right);
}

} // namespace RowPlacement

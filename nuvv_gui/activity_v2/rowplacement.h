#pragma once

#include <QRectF>

// Row parts are laid out from both edges of a row inwards, 5 pixels apart, vertically
// centred; `left` and `right` bound the room that is still free.
namespace RowPlacement {

// Places `rect` at the leading edge (left, or right in right-to-left) of the free room.
void placeOnNearSide(const QRectF& row, bool rtl, QRectF* rect, qreal* left, qreal* right);
// Places `rect` at the trailing edge of the free room.
void placeOnFarSide(const QRectF& row, bool rtl, QRectF* rect, qreal* left, qreal* right);

} // namespace RowPlacement

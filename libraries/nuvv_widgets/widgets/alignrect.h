#pragma once

#include <QRectF>

// Places inner inside outer by the alignment flags: centred first for either centring flag,
// then against the top or bottom and the left or right edge. Inner keeps its size.
void alignRect(Qt::Alignment flags, const QRectF& outer, QRectF* inner);

/*
 * Moves a rectangle in up to three steps, each overriding the one before on its axis, so an edge
 * flag wins over centring.
 */
#include "widgets/alignrect.h"

void alignRect(Qt::Alignment flags, const QRectF& outer, QRectF* inner)
{
    if (!inner)
        return;
    if (flags & (Qt::AlignHCenter | Qt::AlignVCenter))
        inner->moveCenter(outer.center());
    if (flags & Qt::AlignTop)
        inner->moveTop(outer.top());
    else if (flags & Qt::AlignBottom)
        inner->moveBottom(outer.bottom());
    if (flags & Qt::AlignLeft)
        inner->moveLeft(outer.left());
    else if (flags & Qt::AlignRight)
        inner->moveRight(outer.right());
}

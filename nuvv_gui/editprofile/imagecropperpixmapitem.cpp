/*
 * Holds a picture item to the crop square: a change of position reaches itemChange, and
 * normalizePosition shifts a picture that is large enough back until it covers the square.
 */
#include "imagecropperpixmapitem.h"

#include <QGraphicsScene>

#include <cmath>

ImageCropperPixmapItem::ImageCropperPixmapItem(QGraphicsItem* parent)
    : QGraphicsPixmapItem(parent)
{
}

QRectF ImageCropperPixmapItem::cropRect() const
{
    if (!scene())
        return QRectF();
    QRectF square(0, 0, m_cropSize, m_cropSize);
    square.moveCenter(scene()->sceneRect().center());
    return square;
}

QVariant ImageCropperPixmapItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // normalizePosition moves the item itself; without the flag that move would come back here and
    // start another correction.
    if (change == ItemPositionHasChanged && !m_adjusting)
        normalizePosition();
    return QGraphicsPixmapItem::itemChange(change, value);
}

void ImageCropperPixmapItem::normalizePosition()
{
    if (!scene() || std::abs(m_cropSize) < 1e-12)
        return;
    const QRectF bounds = sceneBoundingRect();
    const QRectF crop = cropRect();
    QPointF position = bounds.topLeft();
    // For a square from 50 to 350 and a picture 600 wide, a left edge at 100 goes back to 50 and
    // one at -300 to -250.
    if (position.x() > crop.left())
        position.setX(crop.left());
    else if (position.x() + bounds.width() < crop.right())
        position.setX(crop.right() - bounds.width());
    if (position.y() > crop.top())
        position.setY(crop.top());
    else if (position.y() + bounds.height() < crop.bottom())
        position.setY(crop.bottom() - bounds.height());
    if (position == bounds.topLeft())
        return;
    m_adjusting = true;
    moveBy(position.x() - bounds.left(), position.y() - bounds.top());
    m_adjusting = false;
}

/*
 * Draws the piece of the grab that lies under the item: its scene position is both its place and
 * the offset into the picture, so setRect() alone reveals another piece.
 */
#include "screenshotrubber.h"

#include <QPainter>

ScreenshotRubber::ScreenshotRubber(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
}

int ScreenshotRubber::type() const
{
    return Type;
}

QRectF ScreenshotRubber::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size);
}

void ScreenshotRubber::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const qreal ratio = m_pixmap.devicePixelRatioF();
    // The source rectangle is in device pixels: at ratio 2, an item at (100, 50) reads from (200,
    // 100).
    painter->drawPixmap(boundingRect(), m_pixmap, QRectF(scenePos() * ratio, m_size * ratio));
    painter->save();
    painter->setPen(QPen(Qt::red));
    painter->setBrush(Qt::transparent);
    painter->drawRect(boundingRect());
    painter->restore();
}

void ScreenshotRubber::setRect(const QRectF& rect)
{
    if (qFuzzyCompare(rect.width(), m_size.width()) && qFuzzyCompare(rect.height(), m_size.height())
        && pos() == rect.topLeft()) {
        return;
    }
    // Must come before m_size changes, or the scene keeps the old bounds.
    prepareGeometryChange();
    setPos(rect.topLeft());
    m_size = rect.size();
    update();
}

void ScreenshotRubber::setPixmap(const QPixmap& pixmap)
{
    m_pixmap = pixmap;
    update();
}

/*
 * Shows a pixmap and turns a press followed by a release into a clicked signal when clicking is
 * enabled. The layout takes its size from pictureSize, and painting goes through paintPicture;
 * both are static, so MovieGraphicsWidget uses them for its frames too.
 */
#include "graphics/graphicspixmap.h"
#include "util/logicalsize.h"

#include <QCursor>
#include <QStyle>

PixmapGraphicsWidget::PixmapGraphicsWidget(QGraphicsItem* parent)
    : GraphicsWidget(parent)
{
    setAcceptHoverEvents(true);
    // Lets the base press handling accept the press, so the release comes back here.
    setFlag(QGraphicsItem::ItemIsSelectable);
}

QPixmap PixmapGraphicsWidget::pixmap() const
{
    return m_pixmap;
}

void PixmapGraphicsWidget::setPixmap(const QPixmap& pixmap)
{
    // The cache key stands for the content, so setting the same pixmap or an unmodified copy costs
    // neither a layout nor a pixel comparison.
    if (pixmap.cacheKey() == m_pixmap.cacheKey())
        return;
    prepareGeometryChange();
    m_pixmap = pixmap;
    updateGeometry();
    update();
}

bool PixmapGraphicsWidget::isClickable() const
{
    return m_clickable;
}

void PixmapGraphicsWidget::setClickable(bool clickable)
{
    m_clickable = clickable;
    // The mouse may be over the picture at this moment, and the hand cursor would otherwise stay
    // until it leaves.
    if (!clickable)
        unsetCursor();
}

QSizeF PixmapGraphicsWidget::pictureSize(const QPixmap& picture)
{
    if (picture.isNull())
        return {0, 0};
    return Util::logicalSize(picture);
}

void PixmapGraphicsWidget::paintPicture(QGraphicsWidget* widget, QPainter* painter, const QPixmap& picture)
{
    if (picture.isNull())
        return;
    // The style wants whole coordinates; toAlignedRect rounds outwards, so the target rectangle
    // covers the whole widget.
    widget->style()->drawItemPixmap(painter, widget->boundingRect().toAlignedRect(), Qt::AlignCenter, picture);
}

void PixmapGraphicsWidget::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    paintPicture(this, painter, m_pixmap);
}

QSizeF PixmapGraphicsWidget::sizeHint(Qt::SizeHint, const QSizeF&) const
{
    return pictureSize(m_pixmap);
}

void PixmapGraphicsWidget::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    if (m_clickable)
        setCursor(Qt::PointingHandCursor);
    GraphicsWidget::hoverEnterEvent(event);
}

void PixmapGraphicsWidget::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    unsetCursor();
    GraphicsWidget::hoverLeaveEvent(event);
}

void PixmapGraphicsWidget::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    m_pressed = true;
    GraphicsWidget::mousePressEvent(event);
}

void PixmapGraphicsWidget::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_pressed && m_clickable) {
        // Cleared before the signal, so that one press gives at most one click.
        m_pressed = false;
        emit clicked();
    }
    GraphicsWidget::mouseReleaseEvent(event);
}

/*
 * Common base for graphics items that paint a flat rectangle behind their children. Its paint()
 * returns early while neither colour would show, and children cannot draw outside the item's
 * shape.
 */
#include "graphics/graphicswidget.h"

#include <QPainter>

namespace {

// A default-built QColor is invalid, so a colour nobody has set paints nothing; fully transparent
// black is turned away as well.
bool graphicsColorPaints(const QColor& color)
{
    return color.isValid() && color != QColor(Qt::transparent);
}

} // namespace

GraphicsWidget::GraphicsWidget(QGraphicsItem* parent)
    : QGraphicsWidget(parent)
{
    setFlag(QGraphicsItem::ItemClipsChildrenToShape);
}

QColor GraphicsWidget::backgroundColor() const
{
    return m_backgroundColor;
}

void GraphicsWidget::setBackgroundColor(const QColor& color)
{
    // An equal colour schedules no repaint.
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    update();
}

QColor GraphicsWidget::borderColor() const
{
    return m_borderColor;
}

void GraphicsWidget::setFixedSize(const QSizeF& size)
{
    setMinimumSize(size);
    setMaximumSize(size);
}

void GraphicsWidget::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool fill = graphicsColorPaints(m_backgroundColor);
    const bool outline = graphicsColorPaints(m_borderColor);
    if (!fill && !outline)
        return;
    painter->save();
    // The item's own opacity: the scene already applies what the parents add.
    painter->setOpacity(opacity());
    painter->setBrush(fill ? QBrush(m_backgroundColor) : QBrush(Qt::NoBrush));
    painter->setPen(outline ? QPen(m_borderColor) : QPen(Qt::NoPen));
    painter->drawRect(boundingRect());
    painter->drawRect(contentsRect());
    painter->restore();
}

/*
 * Draws a rectangle whose corners are rounded one by one as the corner bits say. setGeometry
 * builds the outline from the bounding rectangle, the radius and the corners, and both paint and
 * shape use that one path, so the drawn area and the area that takes the mouse agree. Until the
 * first setGeometry the outline is empty and nothing is drawn.
 */
#include "graphics/graphicsroundedrect.h"

#include "widgets/widgetutils.h"

#include <QPainter>
#include <QtMath>

namespace {

bool isZeroBorderWidth(qreal width)
{
    return qAbs(width) <= 1e-12;
}

} // namespace

RoundedRectGraphicsWidget::RoundedRectGraphicsWidget(QGraphicsItem* parent)
    : GraphicsWidget(parent)
    , m_corners(WidgetUtils::AllCorners)
{
}

int RoundedRectGraphicsWidget::corners() const
{
    return m_corners;
}

void RoundedRectGraphicsWidget::setCorners(int corners)
{
    if (corners == m_corners)
        return;
    m_corners = corners;
    // The outline is rebuilt by the setGeometry this leads to.
    updateGeometry();
}

qreal RoundedRectGraphicsWidget::radius() const
{
    return m_radius;
}

QPainterPath RoundedRectGraphicsWidget::shape() const
{
    return m_outline;
}

void RoundedRectGraphicsWidget::setGeometry(const QRectF& rect)
{
    // The shape changes along with the size, so the scene has to hear of it before either does.
    prepareGeometryChange();
    // The base call has to come before the outline, as boundingRect must already give the new
    // size.
    GraphicsWidget::setGeometry(rect);
    const qreal inset = isZeroBorderWidth(m_borderWidth) ? 0.0 : 0.5;
    m_outline = WidgetUtils::roundedRectPath(boundingRect().adjusted(inset, inset, -inset, -inset), m_radius,
                                             m_corners);
}

void RoundedRectGraphicsWidget::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    if (isZeroBorderWidth(m_borderWidth))
        painter->setPen(Qt::NoPen);
    else
        painter->setPen(QPen(QBrush(borderColor()), m_borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // An unset colour would otherwise fill black.
    painter->setBrush(backgroundColor().isValid() ? QBrush(backgroundColor()) : QBrush(Qt::NoBrush));
    painter->drawPath(shape());
    painter->restore();
}

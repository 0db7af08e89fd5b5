/*
 * Adds a handle to the progress bar and lets the mouse set the value. paint works out the handle's
 * place from the value and keeps it in m_handleRect, which the next press is tested against: a
 * press on the handle starts a drag, one beside it jumps there. Both ways go through moveTo, which
 * turns an x coordinate into a value.
 */
#include "graphics/graphicsslider.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

const QSizeF kSliderHandleSize(4, 16);

} // namespace

GraphicsSliderWidget::GraphicsSliderWidget(QGraphicsItem* parent)
    : ProgressBarGraphicsWidget(parent)
{
    setObjectName(QStringLiteral("GraphicsSliderWidget"));
    setContentsMargins(4, 8, 4, 8);
    // As a selectable item it accepts the press, which it needs to receive the moves and the
    // release that follow.
    setFlag(QGraphicsItem::ItemIsSelectable);
}

QRectF GraphicsSliderWidget::handleRect() const
{
    return m_handleRect;
}

// QStyle's slider arithmetic works on int: ranges beyond 32 bits position by their low bits.
int GraphicsSliderWidget::span() const
{
    const QRectF contents = contentsRect();
    // Contents 100 wide and a handle 4 wide give a span of 97.
    return int(contents.right() - kSliderHandleSize.width() + 1 - contents.left());
}

void GraphicsSliderWidget::moveTo(qreal x)
{
    const int position = int(x - contentsRect().left());
    // Positions before the start or past the span give the minimum or maximum, so dragging beyond
    // the ends is harmless to the range. sliderMoved follows even if the value stayed the same.
    setValue(QStyle::sliderValueFromPosition(int(minimum()), int(maximum()), position, span()));
    emit sliderMoved(value());
}

void GraphicsSliderWidget::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    ProgressBarGraphicsWidget::paint(painter, option, widget);
    // A reset value lies below the minimum and gets no handle, nor does a range of a single
    // number.
    if (value() < minimum() || value() > maximum() || maximum() == minimum())
        return;
    painter->save();
    painter->setOpacity(opacity());
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    const QRectF contents = contentsRect();
    const int position = QStyle::sliderPositionFromValue(int(minimum()), int(maximum()), int(value()), span());
    m_handleRect = QRectF(QPointF(contents.left() + position, contents.center().y() - kSliderHandleSize.height() / 2),
                          kSliderHandleSize);
    painter->drawRect(m_handleRect);
    painter->restore();
}

void GraphicsSliderWidget::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_handleRect.contains(event->pos()))
        m_dragging = true;
    else
        moveTo(event->pos().x());
    update();
    ProgressBarGraphicsWidget::mousePressEvent(event);
}

void GraphicsSliderWidget::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_dragging)
        moveTo(event->pos().x());
    ProgressBarGraphicsWidget::mouseMoveEvent(event);
}

void GraphicsSliderWidget::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    m_dragging = false;
    update();
    ProgressBarGraphicsWidget::mouseReleaseEvent(event);
}

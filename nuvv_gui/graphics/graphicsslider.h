#pragma once

#include "graphics/graphicsprogressbar.h"

// The progress bar with a handle to drag or click to, as the voice message's position.
class GraphicsSliderWidget : public ProgressBarGraphicsWidget
{
    Q_OBJECT

public:
    explicit GraphicsSliderWidget(QGraphicsItem* parent = nullptr);

    // Where the handle was last painted; empty before the first paint.
    QRectF handleRect() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

signals:
    // After every value change made with the mouse, with the value then stored.
    void sliderMoved(qint64 value);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    int span() const;
    void moveTo(qreal x);

    QRectF m_handleRect;
    bool m_dragging = false;
};

#pragma once

#include "graphics/graphicswidget.h"

#include <QPainterPath>

// A graphics widget drawn as a rectangle with individually rounded corners (the corner bits
// of WidgetUtils::roundedRectPath); its shape is that outline, so children are clipped to it.
class RoundedRectGraphicsWidget : public GraphicsWidget
{
    Q_OBJECT

public:
    explicit RoundedRectGraphicsWidget(QGraphicsItem* parent = nullptr);

    int corners() const;
    void setCorners(int corners);
    qreal radius() const;

    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;
    using GraphicsWidget::setGeometry;
    void setGeometry(const QRectF& rect) override;

private:
    QPainterPath m_outline;
    int m_corners;
    qreal m_radius = 10.0;
    qreal m_borderWidth = 0.0;
};

#pragma once

#include <QColor>
#include <QGraphicsWidget>

// The root of the graphics widget kit the chat timeline and the dial pad are built from: a
// background fill, an optional outline and children clipped to the item's shape.
class GraphicsWidget : public QGraphicsWidget
{
    Q_OBJECT

public:
    explicit GraphicsWidget(QGraphicsItem* parent = nullptr);

    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);
    QColor borderColor() const;

    // Minimum and maximum size both, so layouts give the widget exactly this size.
    void setFixedSize(const QSizeF& size);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

private:
    QColor m_backgroundColor;
    QColor m_borderColor;
};

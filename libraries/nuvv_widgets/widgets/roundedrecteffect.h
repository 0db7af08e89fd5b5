#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPalette>

// Paints its source inside a rounded rectangle: the chosen corners rounded, a background from the
// palette behind it and an optional border, with the content clipped inside the border.
class RoundedRectEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    // Corners: WidgetUtils::Corner bits.
    explicit RoundedRectEffect(int corners, QObject* parent = nullptr);

    int corners() const;
    qreal radius() const;
    void setRadius(qreal radius);
    qreal borderWidth() const;
    void setBorderWidth(qreal width);
    // An invalid colour takes the border role's colour from the palette.
    QColor borderColor() const;
    void setBorderColor(const QColor& color);
    QPalette::ColorRole backgroundRole() const;
    void setBackgroundRole(QPalette::ColorRole role);
    QPalette::ColorRole borderRole() const;
    void setBorderRole(QPalette::ColorRole role);
    QPalette palette() const;
    void setPalette(const QPalette& palette);

protected:
    void draw(QPainter* painter) override;

private:
    int m_corners;
    qreal m_radius = 10.0;
    qreal m_borderWidth = 0;
    QColor m_borderColor;
    QPalette::ColorRole m_backgroundRole = QPalette::NoRole;
    QPalette::ColorRole m_borderRole = QPalette::NoRole;
    QPalette m_palette;
};

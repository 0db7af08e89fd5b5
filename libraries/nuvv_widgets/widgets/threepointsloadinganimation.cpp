/*
 * Paints one frame of the loading picture: a thin circle with three filled dots on it, 120 degrees
 * apart and turned by the base class's current angle.
 */
#include "widgets/threepointsloadinganimation.h"

#include <QPainter>
#include <QtMath>

ThreePointsLoadingAnimation::ThreePointsLoadingAnimation(QObject* parent)
    : AbstractPixmapAnimation(parent)
{
}

void ThreePointsLoadingAnimation::drawFrame(QPaintDevice* device)
{
    const QColor color(223, 0, 117);
    const QRectF rect = frameRect(device);
    const QPointF centre = rect.center();
    const qreal orbit = rect.width() / 3;
    const qreal dotRadius = rect.width() / 10;

    QPainter painter(device);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, orbit, orbit);

    painter.setPen(QPen(color, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(color);
    for (int i = 0; i < 3; ++i) {
        // Angle 0 is the top and angles grow clockwise, as y points down: 120 degrees gives sin
        // 0.87 and cos -0.5, so right of and below the centre.
        const qreal radians = qDegreesToRadians(qreal(i * 120 + angle()));
        const QPointF dot(centre.x() + qSin(radians) * orbit, centre.y() - qCos(radians) * orbit);
        painter.drawEllipse(dot, dotRadius, dotRadius);
    }
}

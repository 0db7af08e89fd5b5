/*
 * Clears one pixmap on each timer tick, has the subclass paint the current angle into it and emits
 * the result. startRotation makes the pixmap and emits a first frame before the timer runs;
 * stopRotation ends the timer and drops the pixmap. A timer id of -1 stands for stopped.
 */
#include "widgets/abstractpixmapanimation.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QTimerEvent>

namespace {

constexpr int kFrameIntervalMs = 100;
constexpr int kStepDegrees = 12;

qreal applicationPixelRatio()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

} // namespace

AbstractPixmapAnimation::AbstractPixmapAnimation(QObject* parent)
    : QObject(parent)
{
}

QSize AbstractPixmapAnimation::originalSize() const
{
    return m_originalSize;
}

QPixmap AbstractPixmapAnimation::pixmap() const
{
    return m_pixmap;
}

bool AbstractPixmapAnimation::isRunning() const
{
    return m_timerId != -1;
}

void AbstractPixmapAnimation::startRotation()
{
    // Without this a restart would leave the old timer running beside the new one.
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
    m_angle = 0;
    m_step = kStepDegrees;
    createPixmap();
    drawFrame(&m_pixmap);
    emit pixmapRotated(m_pixmap);
    m_timerId = startTimer(kFrameIntervalMs, Qt::CoarseTimer);
}

void AbstractPixmapAnimation::stopRotation()
{
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
    m_pixmap = QPixmap();
}

void AbstractPixmapAnimation::setOriginalSize(const QSize& size)
{
    m_originalSize = size;
}

void AbstractPixmapAnimation::createPixmap()
{
    const qreal ratio = applicationPixelRatio();
    const QSize size = originalSize();
    // A 16 by 16 frame at ratio 1.5 becomes 24 by 24 pixels; the ratio set below lets drawing code
    // keep to 16 by 16.
    QPixmap pixmap(qRound(size.width() * ratio), qRound(size.height() * ratio));
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(ratio);
    m_pixmap = pixmap;
}

int AbstractPixmapAnimation::angle() const
{
    return m_angle;
}

QRectF AbstractPixmapAnimation::frameRect(const QPaintDevice* device)
{
    const qreal ratio = device->devicePixelRatioF();
    return QRectF(0, 0, device->width() / ratio, device->height() / ratio);
}

void AbstractPixmapAnimation::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId || m_timerId == -1) {
        QObject::timerEvent(event);
        return;
    }
    m_pixmap.fill(Qt::transparent);
    m_pixmap.setDevicePixelRatio(applicationPixelRatio());
    drawFrame(&m_pixmap);
    // Steps of 12 degrees reach 360 and wrap to 0 after 30 ticks, about three seconds.
    m_angle = (m_angle + m_step) % 360;
    emit pixmapRotated(m_pixmap);
}

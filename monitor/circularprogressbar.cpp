/*
 * Draws a ring, either for a known share or as a running busy arc. setProgress chooses: it paints
 * a share at once, or starts the timer whose ticks call updateBusyIndicator. Both paint through
 * paintFrame into m_framePixmap, and paintEvent only copies that pixmap, so a repaint never
 * advances the animation.
 */
#include "circularprogressbar.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

constexpr qreal penWidth = 6.0;
// QPainter counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock; a
// negative span runs clockwise.
constexpr int fullCircle = 360 * 16;
// Twelve o'clock, where the determinate arc starts.
constexpr int startAngle = 90 * 16;
// The busy arc's longest length, in degrees.
constexpr int busyArcLength = 300;

QPen pen(const QColor& color, Qt::PenCapStyle cap)
{
    QPen result(color, penWidth);
    result.setCapStyle(cap);
    return result;
}

} // namespace

CircularProgressBar::CircularProgressBar(QWidget* parent)
    : QWidget(parent)
    , m_busyTimer(new QTimer(this))
{
    connect(m_busyTimer, &QTimer::timeout, this, &CircularProgressBar::updateBusyIndicator);
}

CircularProgressBar::~CircularProgressBar()
{
    m_busyTimer->stop();
}

template<typename Draw>
void CircularProgressBar::paintFrame(Draw draw)
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(qRound(width() * ratio), qRound(height() * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setPen(QPen(Qt::black, penWidth));
        const QRectF bounds(0, 0, qRound(pixmap.width() / ratio), qRound(pixmap.height() / ratio));
        // Half of the stroke falls outside the arc's rectangle, so the inset keeps it from being
        // cut off: a 100 by 100 widget draws its arc between 6 and 94.
        const QRectF area = bounds.adjusted(penWidth, penWidth, -penWidth, -penWidth);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.save();
        draw(painter, area);
        painter.restore();
    }
    m_framePixmap = pixmap;
    update();
}

void CircularProgressBar::setProgress(int value, int maximum)
{
    if (value == 0 && maximum == 0) {
        m_busyStart = 0;
        m_busyEnd = 0;
        m_busyTimer->start(busyStepMs);
        return;
    }
    m_busyTimer->stop();
    paintFrame([value, maximum](QPainter& painter, const QRectF& area) {
        constexpr int minimum = 0;
        // Keeps the division below from a zero maximum; the ring is then all gray, without a
        // percentage.
        if (maximum == minimum) {
            painter.setPen(pen(Qt::gray, Qt::SquareCap));
            painter.drawArc(area, startAngle, fullCircle);
            return;
        }
        const double fraction = double(value - minimum) / double(maximum - minimum);
        // 25 of 100 gives a span of 1440: red runs clockwise from the top, and gray covers the
        // other 4320 the opposite way.
        const int span = int(std::ceil(fraction * fullCircle));
        painter.setPen(pen(Qt::gray, Qt::SquareCap));
        painter.drawArc(area, startAngle, fullCircle - span);
        painter.setPen(pen(Qt::darkRed, Qt::RoundCap));
        painter.drawArc(area, startAngle, -span);
        painter.setPen(Qt::black);
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("%1%").arg(int(fraction * 100)));
    });
}

void CircularProgressBar::stopAnimation()
{
    m_busyTimer->stop();
}

bool CircularProgressBar::isAnimating() const
{
    return m_busyTimer->isActive();
}

void CircularProgressBar::updateBusyIndicator()
{
    m_busyStart += 3;
    m_busyEnd += 18;
    // The two ends drift apart by 15 degrees a tick, so a round lasts 44 ticks. In the first
    // round, start 132 and end 792 then both become 72, just where the shrinking arc ran out.
    if (m_busyEnd >= m_busyStart + 660) {
        m_busyEnd %= 360;
        m_busyStart = m_busyEnd;
    }
    const int distance = m_busyEnd - m_busyStart;
    // The arc grows to 300 degrees, holds, and past a distance of 360 shrinks from its start: at
    // 375 the gap is 15 and the length 285, so its far end stays at m_busyStart + 300.
    const int gap = distance > 360 ? distance % 360 : 0;
    const int length = distance > 360 ? busyArcLength - gap : qMin(distance, busyArcLength);
    const int angle = m_busyStart + gap;
    paintFrame([angle, length](QPainter& painter, const QRectF& area) {
        painter.setPen(pen(Qt::gray, Qt::SquareCap));
        painter.drawArc(area, angle * 16, length * 16 - fullCircle);
        painter.setPen(pen(Qt::darkRed, Qt::RoundCap));
        painter.drawArc(area, angle * 16, length * 16);
    });
}

void CircularProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_framePixmap);
}

/*
 * Draws a filled disc, a progress ring on it and an icon or percentage in the middle. Range and
 * value come from the base class, which reports changes through handleProgressChange(); an empty
 * range starts the timer there and any other range stops it. While the timer runs, each tick moves
 * m_busyAngle on and repaints. paint() has renderRing() draw the ring into a pixmap of its own
 * first, then lays the parts over each other.
 */
#include "graphics/graphicscircularprogress.h"

#include "util/fonts.h"

#include <QConicalGradient>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

#include <cmath>

GraphicsCircularProgressBar::GraphicsCircularProgressBar(QGraphicsItem* parent)
    : ProgressBarGraphicsWidget(parent)
    , m_busyTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("GraphicsCircularProgressBar"));
    m_busyTimer->setInterval(80);
    connect(m_busyTimer, &QTimer::timeout, this, &GraphicsCircularProgressBar::updateBusyIndicator);
    setFont(Fonts::normal7());
    setContentsMargins(0, 0, 0, 0);
    setFixedSize(QSizeF(32, 32));
    // Without a flag such as this one the default press handling ignores the press, and the
    // release that emits clicked() would not arrive.
    setFlag(QGraphicsItem::ItemIsSelectable);
}

GraphicsCircularProgressBar::~GraphicsCircularProgressBar()
{
    m_busyTimer->stop();
}

void GraphicsCircularProgressBar::setLineWidth(int width)
{
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    update();
}

void GraphicsCircularProgressBar::setIconSize(const QSize& size)
{
    if (size == m_iconSize)
        return;
    m_iconSize = size;
    update();
}

void GraphicsCircularProgressBar::setIcon(const QIcon& icon)
{
    if (icon.cacheKey() == m_icon.cacheKey())
        return;
    m_icon = icon;
    update();
}

bool GraphicsCircularProgressBar::isBusy() const
{
    return m_busyTimer->isActive();
}

int GraphicsCircularProgressBar::busyAngle() const
{
    return m_busyAngle;
}

// The empty range is answered first, as it would divide by zero below.
double GraphicsCircularProgressBar::sweep() const
{
    if (maximum() == minimum())
        return 360;
    // From the minimum: 75 in 50..100 is half the ring.
    return (double(value()) - double(minimum())) * 360 / (double(maximum()) - double(minimum()));
}

// A value of 1 in 0..3 is 33.3 percent and shows as 33%.
QString GraphicsCircularProgressBar::percentageText() const
{
    if (!m_icon.isNull() || !m_percentageShown || maximum() == minimum())
        return QString();
    // Truncated like the integer division it stands for; doubles keep extreme ranges from overflowing.
    const double percent = std::trunc((double(value()) - double(minimum())) * 100
                                      / (double(maximum()) - double(minimum())));
    return QStringLiteral("%1%").arg(qint64(percent));
}

void GraphicsCircularProgressBar::updateBusyIndicator()
{
    // Sixteen degrees each 80 ms make a full turn in 1.8 seconds. The remainder keeps the angle
    // below 360: 352 goes on to 8.
    m_busyAngle = (m_busyAngle + 16) % 360;
    update();
}

QPixmap GraphicsCircularProgressBar::renderRing() const
{
    const QRectF contents = contentsRect();
    const qreal ratio = qApp->devicePixelRatio();
    // The pixmap is sized in device pixels, so contents of 32 x 32 at a ratio of 2 give 64 x 64.
    // The ratio is set before the painter opens, which lets the drawing below use logical
    // coordinates.
    QPixmap ring(qRound(contents.width() * ratio), qRound(contents.height() * ratio));
    ring.setDevicePixelRatio(ratio);
    ring.fill(Qt::transparent);
    QPainter painter(&ring);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_lineWidth / 2 + 1;
    // Keeps the stroke inside the pixmap, as half of it lies outside the rectangle. At width 2 the
    // rectangle runs from 2 to 30 and the stroke from 1 to 31 in contents of 32.
    const QRectF ringRect = QRectF(QPointF(), contents.size()).adjusted(inset, inset, -m_lineWidth, -m_lineWidth);
    const QColor color = progressColor();
    if (maximum() == minimum()) {
        QConicalGradient gradient(QPointF(0, 0), -m_busyAngle);
        QColor faded = color;
        faded.setAlpha(0);
        QColor opaque = color;
        opaque.setAlpha(255);
        gradient.setColorAt(0, color);
        gradient.setColorAt(0.5, faded);
        gradient.setColorAt(1, opaque);
        painter.setPen(QPen(QBrush(gradient), m_lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        painter.drawArc(ringRect, 0, 360 * 16);
    } else {
        painter.setPen(QPen(QBrush(color), m_lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        // drawArc() counts in sixteenths of a degree, starts at three o'clock and runs
        // anticlockwise. So 90 * 16 is the top, and a negative span goes clockwise: half the ring
        // is -2880.
        painter.drawArc(ringRect, 90 * 16, -qRound(sweep() * 16));
    }
    return ring;
}

void GraphicsCircularProgressBar::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF contents = contentsRect();
    const QPixmap ring = renderRing();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(backgroundColor());
    painter->setPen(backgroundColor());
    // The half-pixel inset keeps the one-pixel outline within the item's rectangle.
    painter->drawEllipse(rect().adjusted(0.5, 0.5, -0.5, -0.5));
    // The source rectangle is in device pixels and the target in logical ones, so the ring keeps
    // its sharpness on a scaled screen.
    painter->drawPixmap(contents, ring, QRectF(ring.rect()));
    painter->setFont(font());
    if (!m_icon.isNull()) {
        QRectF iconRect(QPointF(0, 0), QSizeF(m_iconSize));
        iconRect.moveCenter(contents.center());
        const QPixmap picture = m_icon.pixmap(m_iconSize, QIcon::Normal, QIcon::Off);
        painter->drawPixmap(iconRect, picture, QRectF(picture.rect()));
    } else {
        const QString text = percentageText();
        if (!text.isEmpty()) {
            painter->setPen(progressColor());
            painter->drawText(contents, Qt::AlignCenter, text);
        }
    }
    painter->restore();
}

void GraphicsCircularProgressBar::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    m_pressed = true;
    update();
    ProgressBarGraphicsWidget::mousePressEvent(event);
}

void GraphicsCircularProgressBar::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_pressed) {
        // Cleared before the signal, so each press gives at most one clicked().
        m_pressed = false;
        emit clicked();
    }
    update();
    ProgressBarGraphicsWidget::mouseReleaseEvent(event);
}

// Whether the bar is busy depends on the range alone, so a mere value change is skipped. A running
// timer is left alone because start() would begin its interval again, and frequent calls could
// hold the turn still.
void GraphicsCircularProgressBar::handleProgressChange(bool valueChanged)
{
    if (valueChanged)
        return;
    if (maximum() != minimum())
        m_busyTimer->stop();
    else if (!m_busyTimer->isActive())
        m_busyTimer->start();
}

/*
 * Draws a gauge in one pass: ring, arc, caption, then icon or number. The setters record a value
 * and ask for a repaint when it differs; the geometry is worked out afresh from the stored fields
 * and the widget's size. ringRect() is the base for the arc, the caption and centreRect(), so a
 * change of margin there moves them together.
 */
#include "earnings/streakwidget.h"

#include "util/fonts.h"

#include <QPainter>

#include <cmath>

namespace {

// Stores `value` and repaints only when it changed.
template<typename T>
void store(QWidget* widget, T& member, const T& value)
{
    if (member == value)
        return;
    member = value;
    widget->update();
}

// QPainter counts angles in sixteenths of a degree, counter-clockwise from three o'clock, so the
// top is 1440 and a full turn 5760.
constexpr int twelveOClock = 90 * 16;
constexpr int fullCircle = 360 * 16;
constexpr double shortestFraction = 0.01;

} // namespace

StreakWidget::StreakWidget(QWidget* parent)
    : QWidget(parent)
    , m_captionFont(Fonts::normal9())
{
    setObjectName(QStringLiteral("StreakWidget"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    m_captionFont.setWeight(QFont::Light);
}

void StreakWidget::setMinValue(int value)
{
    store(this, m_minimum, value);
}

void StreakWidget::setMaxValue(int value)
{
    store(this, m_maximum, value);
}

void StreakWidget::setValue(int value)
{
    store(this, m_value, value);
}

void StreakWidget::setIcon(const QIcon& icon)
{
    // QIcon has no equality operator, so store() cannot serve here. Copies of one icon share a
    // cache key; the same picture loaded twice does not and repaints.
    if (icon.cacheKey() == m_icon.cacheKey())
        return;
    m_icon = icon;
    update();
}

void StreakWidget::setIconSize(const QSize& size)
{
    store(this, m_iconSize, size);
}

void StreakWidget::setRingColor(const QColor& color)
{
    store(this, m_ringColor, color);
}

void StreakWidget::setProgressColor(const QColor& color)
{
    store(this, m_progressColor, color);
}

void StreakWidget::setRingWidth(int width)
{
    store(this, m_ringWidth, width);
}

void StreakWidget::setProgressWidth(int width)
{
    store(this, m_progressWidth, width);
}

void StreakWidget::setCaption(const QString& caption)
{
    store(this, m_caption, caption);
}

QRectF StreakWidget::ringRect() const
{
    // The wider pen sets the margin, because a stroke is centred on the edge and spills outwards.
    const int margin = qMax(m_ringWidth, m_progressWidth);
    QRectF ring = QRectF(rect().adjusted(margin, margin, -margin, -margin));
    ring.moveCenter(rect().center());
    return ring;
}

// With a ring 56 wide and a pen of 2, the gap is asin(3 / 54) / pi, about 0.0177. On a range of 0
// to 100, 50 gives -2880, 99 is held to 0.9823 and gives -5658, and 0 still shows -57.
int StreakWidget::progressSpan() const
{
    if (m_maximum <= m_minimum)
        return 0;
    const qreal width = ringRect().width();
    // Below the maximum the arc stops short of twelve o'clock by about a pen's width.
    double gap = 0;
    if (m_value < m_maximum && width > 2 * m_progressWidth + 1)
        gap = std::asin((m_progressWidth + 1) / (width - m_progressWidth)) / M_PI;
    double fraction = double(m_value) / (double(m_maximum) - double(m_minimum));
    fraction = qMax(qMin(fraction, 1.0 - gap), shortestFraction);
    return -int(std::floor(fraction * fullCircle));
}

QRectF StreakWidget::centreRect() const
{
    QRectF centre = ringRect();
    // The caption gets the lower third: a ring 60 high leaves 40 for the centre, and paintEvent()
    // starts the caption at 40.
    if (!m_caption.isEmpty())
        centre.setBottom(centre.bottom() - centre.height() / 3);
    return centre;
}

void StreakWidget::paintEvent(QPaintEvent*)
{
    // An inverted range paints nothing, while equal limits still get a ring without an arc.
    if (m_minimum > m_maximum)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF ring = ringRect();
    painter.setPen(QPen(m_ringColor, m_ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);

    if (const int span = progressSpan()) {
        painter.setPen(QPen(m_progressColor, m_progressWidth));
        painter.drawArc(ring, twelveOClock, span);
    }

    if (!m_caption.isEmpty()) {
        QRectF captionRect = ring;
        captionRect.setTop(ring.top() + 2 * ring.height() / 3);
        painter.setPen(m_captionColor);
        painter.setFont(m_captionFont);
        painter.drawText(captionRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, m_caption);
    }

    const QRectF centre = centreRect();
    if (m_icon.isNull()) {
        painter.setPen(m_valueColor);
        painter.setFont(font());
        painter.drawText(centre, Qt::AlignCenter, QStringLiteral("%1").arg(m_value));
        return;
    }
    QRectF iconRect{QPointF(), QSizeF(m_iconSize)};
    iconRect.moveCenter(centre.center());
    const QPixmap picture = m_icon.pixmap(m_iconSize, QIcon::Normal, QIcon::Off);
    painter.drawPixmap(iconRect, picture, QRectF(picture.rect()));
}

/*
 * Keeps a value inside a range and paints it as a bar. Both setters clamp the value, so painting
 * can rely on it lying between minimum and maximum, and they emit a signal for real changes, not
 * for repeats. Painting goes from back to front: track, fill, separators.
 */
#include "settings/levelwidget.h"

#include "widgets/widgetutils.h"

#include <QPainter>

#include <algorithm>

namespace {

const int barHeight = 8;
const qreal separatorWidth = 2.0;

} // namespace

LevelWidget::LevelWidget(QWidget* parent)
    : QWidget(parent)
    , m_gradient(0, 0, 0, 0)
    , m_background(0xd8, 0xd8, 0xd8)
    , m_separator(Qt::white)
{
    m_gradient.setColorAt(0.0, QColor(0xac, 0xe3, 0x57));
    m_gradient.setColorAt(1.0, QColor(0x45, 0x96, 0x22));
    setObjectName(QStringLiteral("LevelWidget"));
    setContentsMargins(0, 0, 0, 0);
    setFixedHeight(barHeight);
    update();
}

void LevelWidget::setIndicatorRange(int min, int max)
{
    const int low = std::min(min, max);
    const int high = std::max(min, max);
    if (low == m_minimum && high == m_maximum)
        return;
    // The new range is stored and announced before the value is clamped to it. With value 80 and a
    // new range of 0 to 50, listeners hear of the range first and then of the value 50.
    m_minimum = low;
    m_maximum = high;
    emit indicatorRangeChanged(m_minimum, m_maximum);
    const int clamped = std::clamp(m_value, m_minimum, m_maximum);
    if (clamped != m_value) {
        m_value = clamped;
        update();
        emit indicatorValueChanged(m_value);
    }
}

void LevelWidget::setIndicatorValue(int value)
{
    const int clamped = std::clamp(value, m_minimum, m_maximum);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
    emit indicatorValueChanged(m_value);
}

void LevelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The gradient spans the whole bar, not the filled part, so a half-filled bar ends in the
    // middle colour.
    m_gradient.setFinalStop(contentsRect().width(), 0);
}

void LevelWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF bar(contentsRect());
    const qreal radius = bar.height() / 2.0;

    painter.setBrush(m_background);
    WidgetUtils::drawRoundedRect(&painter, bar, radius);

    // An empty range has nothing to show in proportion.
    const int span = m_maximum - m_minimum;
    // With the range 0 to 99, value 33 gives a third: 100 of 300 pixels.
    const qreal fraction = span > 0 ? qreal(m_value - m_minimum) / span : 0.0;
    const QRectF filled(bar.left(), bar.top(), bar.width() * fraction, bar.height());
    if (filled.width() > 0) {
        painter.setClipRect(filled);
        painter.setBrush(m_gradient);
        // Far from the end the fill is cut straight; close to it the bar's rounded end shows.
        if (bar.width() - filled.width() > radius)
            WidgetUtils::drawRoundedRect(&painter, filled.adjusted(0, 0, radius, 0), radius);
        else
            WidgetUtils::drawRoundedRect(&painter, bar, radius);
    }

    // Widens the clip again, or the separators beyond the fill would be lost.
    painter.setClipRect(bar);
    // Six segments need five lines; at 300 pixels they start at 50, 100, 150, 200 and 250.
    const qreal step = bar.width() / m_segments;
    for (int i = 1; i < m_segments; ++i)
        painter.fillRect(QRectF(bar.left() + step * i, bar.top(), separatorWidth, bar.height()), m_separator);
}

/*
 * Paints a flat bar filled in proportion to where the value lies between minimum and maximum. All
 * range changes pass through setRange, which keeps the maximum at or above the minimum and resets
 * a value the new range no longer holds. Subclasses can follow changes through
 * handleProgressChange, called once the new numbers are stored.
 */
#include "graphics/graphicsprogressbar.h"

#include <QPainter>

#include <limits>

ProgressBarGraphicsWidget::ProgressBarGraphicsWidget(QGraphicsItem* parent)
    : GraphicsWidget(parent)
    , m_progressColor(QStringLiteral("#31353F"))
{
    setObjectName(QStringLiteral("ProgressBarGraphicsWidget"));
    setBackgroundColor(QColor(QStringLiteral("#D8E1EB")));
    setContentsMargins(0, 0, 0, 0);
}

qint64 ProgressBarGraphicsWidget::value() const
{
    return m_value;
}

qint64 ProgressBarGraphicsWidget::minimum() const
{
    return m_minimum;
}

qint64 ProgressBarGraphicsWidget::maximum() const
{
    return m_maximum;
}

QColor ProgressBarGraphicsWidget::progressColor() const
{
    return m_progressColor;
}

void ProgressBarGraphicsWidget::setValue(qint64 value)
{
    if (value == m_value)
        return;
    m_value = value;
    // The value is stored first, so the hook and the slots of valueChanged already read the new
    // one.
    handleProgressChange(true);
    emit valueChanged(value);
    update();
}

void ProgressBarGraphicsWidget::setRange(qint64 minimum, qint64 maximum)
{
    if (minimum == m_minimum && maximum == m_maximum)
        return;
    m_minimum = minimum;
    // setRange(10, 5) gives the range 10 to 10, for which paint draws no fill.
    m_maximum = qMax(minimum, maximum);
    handleProgressChange(false);
    // minimum - 1 is the reset value; not computed at the smallest minimum, where it would overflow.
    const bool isReset = m_minimum != std::numeric_limits<qint64>::min() && m_value == m_minimum - 1;
    // With the value at 10, a change from 0..100 to 20..100 leaves it out of range, and reset
    // makes it 19.
    const bool inRange = m_value <= m_maximum && (m_value >= m_minimum || isReset);
    if (inRange)
        update();
    else
        reset();
}

void ProgressBarGraphicsWidget::setMinimum(qint64 minimum)
{
    // The new minimum wins: setMinimum(150) on 0..100 gives 150..150.
    setRange(minimum, qMax(minimum, m_maximum));
}

void ProgressBarGraphicsWidget::setMaximum(qint64 maximum)
{
    // Here the maximum wins, unlike in setRange: setMaximum(-5) on 0..100 gives -5..-5.
    setRange(qMin(m_minimum, maximum), maximum);
}

void ProgressBarGraphicsWidget::reset()
{
    // The smallest 64-bit minimum has no number below it, so there the value rests on the minimum
    // itself, which also paints no fill.
    m_value = m_minimum == std::numeric_limits<qint64>::min() ? m_minimum : m_minimum - 1;
}

void ProgressBarGraphicsWidget::setProgressColor(const QColor& color)
{
    if (color == m_progressColor)
        return;
    m_progressColor = color;
    update();
}

void ProgressBarGraphicsWidget::handleProgressChange(bool)
{
}

void ProgressBarGraphicsWidget::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setOpacity(opacity());
    painter->setPen(Qt::NoPen);
    const QRectF contents = contentsRect();
    painter->fillRect(contents, backgroundColor());
    // A value at the minimum has no fill. For 25 in 0..100 the share is 0.25, which fills 50 of a
    // width of 200.
    if (m_minimum < m_value && m_value <= m_maximum && m_maximum != m_minimum) {
        // In floating point: the differences of extreme 64-bit values overflow.
        const double share = (double(m_value) - double(m_minimum)) / (double(m_maximum) - double(m_minimum));
        painter->fillRect(QRectF(contents.topLeft(), QSizeF(contents.width() * share, contents.height())),
                          m_progressColor);
    }
    painter->restore();
}

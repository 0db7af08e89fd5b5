/*
 * Delegates its painting to a RoundedRectEffect installed on itself and feeds that effect the
 * widget's own roles and palette, at construction and after each palette change.
 */
#include "widgets/roundedrectwidget.h"

#include "widgets/roundedrecteffect.h"
#include "widgets/windowtranslucency.h"

#include <QEvent>

RoundedRectWidget::RoundedRectWidget(int corners, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_effect(new RoundedRectEffect(corners, this))
{
    if (!isWindow()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else if (!WindowTranslucency::apply(this)) {
        // Remembered so that a later setRadius can't bring round corners back to an opaque window.
        m_squareCorners = true;
        m_effect->setRadius(0);
    }
    takeColours();
    // The widget now owns the effect and deletes it if another is installed, which is why the
    // pointer is guarded and checked.
    setGraphicsEffect(m_effect);
}

qreal RoundedRectWidget::radius() const
{
    return m_effect ? m_effect->radius() : 0;
}

void RoundedRectWidget::setRadius(qreal radius)
{
    if (m_effect && !m_squareCorners)
        m_effect->setRadius(radius);
}

void RoundedRectWidget::setBorderWidth(qreal width)
{
    if (m_effect)
        m_effect->setBorderWidth(width);
}

void RoundedRectWidget::setBorderColor(const QColor& color)
{
    if (m_effect)
        m_effect->setBorderColor(color);
}

void RoundedRectWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange && m_effect)
        takeColours();
    QWidget::changeEvent(event);
}

// Callers make sure the effect exists. Roles go first because only setPalette asks for a repaint.
void RoundedRectWidget::takeColours()
{
    m_effect->setBackgroundRole(backgroundRole());
    m_effect->setBorderRole(foregroundRole());
    m_effect->setPalette(palette());
}

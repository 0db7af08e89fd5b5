/*
 * Keeps the bubble's fill in step with three independent settings. Each setter returns early when
 * nothing changes, otherwise stores the value and calls updateBackground(), which works the colour
 * out afresh from all three.
 */
#include "graphics/graphicsbubble.h"

#include "widgets/widgetutils.h"

MessageBubbleGraphicsWidget::MessageBubbleGraphicsWidget(QGraphicsItem* parent)
    : RoundedRectGraphicsWidget(parent)
{
    setCorners(WidgetUtils::TopRight | WidgetUtils::BottomRight | WidgetUtils::BottomLeft);
    updateBackground();
}

int MessageBubbleGraphicsWidget::bubbleStyle() const
{
    return m_style;
}

void MessageBubbleGraphicsWidget::setBubbleStyle(int style)
{
    if (style == m_style)
        return;
    m_style = style;
    updateBackground();
}

bool MessageBubbleGraphicsWidget::isHighlighted() const
{
    return m_highlighted;
}

void MessageBubbleGraphicsWidget::setHighlighted(bool on)
{
    if (on == m_highlighted)
        return;
    m_highlighted = on;
    updateBackground();
}

bool MessageBubbleGraphicsWidget::isBackgroundVisible() const
{
    return m_backgroundVisible;
}

void MessageBubbleGraphicsWidget::setBackgroundVisible(bool visible)
{
    if (visible == m_backgroundVisible)
        return;
    m_backgroundVisible = visible;
    updateBackground();
}

// Visibility is tested first, then the highlight, then the style: a highlighted bubble of style 1
// is yellow, and turns light blue again once the highlight goes. A style other than 0 or 1 stays
// transparent unless highlighted.
void MessageBubbleGraphicsWidget::updateBackground()
{
    QColor fill(Qt::transparent);
    if (m_backgroundVisible) {
        if (m_highlighted)
            fill = QColor(QStringLiteral("#FEE834"));
        else if (m_style == 0)
            fill = QColor(QStringLiteral("#F0F4F8"));
        else if (m_style == 1)
            fill = QColor(QStringLiteral("#C8EDFB"));
    }
    setBackgroundColor(fill);
}

#pragma once

#include "graphics/graphicsroundedrect.h"

// The speech bubble behind a chat message: a rounded rectangle with a square top-left corner
// whose fill follows the message's style, its highlight and whether the background shows.
class MessageBubbleGraphicsWidget : public RoundedRectGraphicsWidget
{
    Q_OBJECT

public:
    explicit MessageBubbleGraphicsWidget(QGraphicsItem* parent = nullptr);

    int bubbleStyle() const;
    void setBubbleStyle(int style);
    bool isHighlighted() const;
    void setHighlighted(bool on);
    bool isBackgroundVisible() const;
    void setBackgroundVisible(bool visible);

private:
    void updateBackground();

    int m_style = 0;
    bool m_highlighted = false;
    bool m_backgroundVisible = true;
};

#pragma once

#include "chat_v2/graphicsitems/basechatitemgraphicswidget.h"

class EmoticonAnimationDriver;
class TextGraphicsWidget;

// A text message in its bubble, with links and emoticons highlighted and a mark in front of
// edited and deleted messages. Every event type without an item of its own shows here too.
class ChatMessageItemGraphicsWidget : public BaseChatItemGraphicsWidget
{
    Q_OBJECT

public:
    // Without a driver the text shows plain, without highlighting.
    explicit ChatMessageItemGraphicsWidget(EmoticonAnimationDriver* driver, QGraphicsItem* parent = nullptr);

    int type() const override;
    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;
    // The bubble's yellow fill for the message being edited.
    void setHighlighted(bool on);
    TextGraphicsWidget* textWidget() const { return m_textWidget; }
    PixmapGraphicsWidget* mark() const { return m_mark; }

private:
    PixmapGraphicsWidget* m_mark;
    TextGraphicsWidget* m_textWidget;
};

#pragma once

#include "chat_v2/graphicsitems/abstractchatitemgraphicswidget.h"

class PixmapGraphicsWidget;
class SimpleTextGraphicsWidget;

// The typing row at the end of the timeline: the typists' picture and "… is typing".
class ChatStateItemGraphicsWidget : public AbstractChatItemGraphicsWidget
{
    Q_OBJECT

public:
    explicit ChatStateItemGraphicsWidget(QGraphicsItem* parent = nullptr);

    int type() const override;
    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;
    PixmapGraphicsWidget* avatar() const { return m_avatar; }
    SimpleTextGraphicsWidget* textLabel() const { return m_text; }

private:
    PixmapGraphicsWidget* m_avatar;
    SimpleTextGraphicsWidget* m_text;
};

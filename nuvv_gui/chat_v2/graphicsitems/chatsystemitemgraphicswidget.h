#pragma once

#include "chat_v2/graphicsitems/basechatitemgraphicswidget.h"

class TextGraphicsWidget;

// A notice of a system event (membership and name changes, call records, screenshots, ...):
// grey text in a transparent bubble, never selectable.
class ChatSystemItemGraphicsWidget : public BaseChatItemGraphicsWidget
{
    Q_OBJECT

public:
    explicit ChatSystemItemGraphicsWidget(QGraphicsItem* parent = nullptr);

    int type() const override;
    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;
    TextGraphicsWidget* noticeWidget() const { return m_notice; }

private:
    TextGraphicsWidget* m_notice;
};

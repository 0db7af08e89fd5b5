#pragma once

#include "chat_v2/graphicsitems/abstractchatitemgraphicswidget.h"

#include <QIcon>

class MessageBubbleGraphicsWidget;
class PixmapGraphicsWidget;
class QGraphicsGridLayout;
class QGraphicsLinearLayout;
class SimpleTextGraphicsWidget;

// The common frame of a chat row: the day label above it, the sender's avatar and name, the
// bubble each item kind fills, the time, the selection check box and the resend button.
class BaseChatItemGraphicsWidget : public AbstractChatItemGraphicsWidget
{
    Q_OBJECT

public:
    explicit BaseChatItemGraphicsWidget(QGraphicsItem* parent = nullptr);

    GraphicsButton* selectionCheckBox() const override;
    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;
    // Shows the day only when it changes, and the header (avatar; name in a group) only
    // when the author, the day or a notice in between sets the row apart.
    void updateGrouping(const QModelIndex& index, const EventStorage::Event& event) override;

    MessageBubbleGraphicsWidget* bubble() const { return m_bubble; }
    SimpleTextGraphicsWidget* dayLabel() const { return m_dayLabel; }
    PixmapGraphicsWidget* avatar() const { return m_avatar; }
    SimpleTextGraphicsWidget* nameLabel() const { return m_nameLabel; }
    SimpleTextGraphicsWidget* timeLabel() const { return m_timeLabel; }
    GraphicsButton* resendButton() const { return m_resendButton; }

    // A chat icon by file name, built once per process.
    static QIcon chatIcon(const char* fileName);

protected:
    QGraphicsGridLayout* gridLayout() const { return m_gridLayout; }
    QGraphicsLinearLayout* bubbleLayout() const { return m_bubbleLayout; }
    QGraphicsLinearLayout* extrasLayout() const { return m_extrasLayout; }

private:
    QGraphicsGridLayout* m_gridLayout;
    QGraphicsLinearLayout* m_bubbleLayout;
    SimpleTextGraphicsWidget* m_dayLabel;
    PixmapGraphicsWidget* m_avatar;
    SimpleTextGraphicsWidget* m_nameLabel;
    SimpleTextGraphicsWidget* m_timeLabel;
    MessageBubbleGraphicsWidget* m_bubble;
    GraphicsButton* m_checkBox;
    GraphicsButton* m_resendButton;
    QGraphicsLinearLayout* m_extrasLayout;
};

/*
 * Fills the inherited bubble with one passive text, whose words come from the model's text role.
 * The base class supplies the bubble, its layout and the grouping step; the constructor styles and
 * places the text.
 */
#include "chat_v2/graphicsitems/chatsystemitemgraphicswidget.h"

#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "graphics/graphicsbubble.h"
#include "graphics/graphicstext.h"
#include "models/chatmessagesmodel.h"
#include "util/fonts.h"

#include <QGraphicsGridLayout>
#include <QGraphicsLinearLayout>

ChatSystemItemGraphicsWidget::ChatSystemItemGraphicsWidget(QGraphicsItem* parent)
    : BaseChatItemGraphicsWidget(parent)
    , m_notice(new TextGraphicsWidget(bubble()))
{
    m_notice->setTextInteractionFlags(Qt::NoTextInteraction);
    m_notice->setFlag(QGraphicsItem::ItemIsFocusable, false);
    m_notice->setTextFont(Fonts::normal8());
    m_notice->setDefaultTextColor(quietTextColor());
    bubbleLayout()->addItem(m_notice);
    // The alignment call exists on a grid layout only, so the cast decides whether it is made.
    if (auto* grid = dynamic_cast<QGraphicsGridLayout*>(layout()))
        grid->setAlignment(bubble(), Qt::AlignLeft | Qt::AlignVCenter);
}

int ChatSystemItemGraphicsWidget::type() const
{
    return ChatItemTypes::System;
}

void ChatSystemItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event& event)
{
    updateGrouping(index, event);
    // Set as plain text, so angle brackets in a name are shown and not read as markup.
    m_notice->setPlainText(index.data(ChatMessagesModel::TextRole).toString());
}

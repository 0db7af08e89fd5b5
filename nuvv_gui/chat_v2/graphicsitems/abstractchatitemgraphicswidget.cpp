/*
 * Gives timeline items their defaults: no selection check box and a grouping update that does
 * nothing, plus a shared grey for quiet text.
 */
#include "chat_v2/graphicsitems/abstractchatitemgraphicswidget.h"

AbstractChatItemGraphicsWidget::AbstractChatItemGraphicsWidget(QGraphicsItem* parent)
    : GraphicsWidget(parent)
{
}

GraphicsButton* AbstractChatItemGraphicsWidget::selectionCheckBox() const
{
    return nullptr;
}

void AbstractChatItemGraphicsWidget::updateGrouping(const QModelIndex&, const EventStorage::Event&)
{
}

QColor AbstractChatItemGraphicsWidget::quietTextColor()
{
    return QColor(0xb3, 0xb3, 0xb3);
}

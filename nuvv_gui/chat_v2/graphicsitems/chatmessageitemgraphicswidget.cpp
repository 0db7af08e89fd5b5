/*
 * Lays a mark and a text side by side in the bubble and refills both from the model's roles
 * whenever the row is set. The widgets are made once in the constructor; later calls only change
 * their content, so an edit or a removal shows without rebuilding the item.
 */
#include "chat_v2/graphicsitems/chatmessageitemgraphicswidget.h"

#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "factory.h"
#include "graphics/graphicsbubble.h"
#include "graphics/graphicspixmap.h"
#include "graphics/graphicstext.h"
#include "models/chatmessagesmodel.h"
#include "settings/settings.h"

#include <QGraphicsLinearLayout>
#include <QPalette>

namespace {

const QSize markSize(15, 15);

} // namespace

ChatMessageItemGraphicsWidget::ChatMessageItemGraphicsWidget(EmoticonAnimationDriver* driver, QGraphicsItem* parent)
    : BaseChatItemGraphicsWidget(parent)
    , m_mark(new PixmapGraphicsWidget(bubble()))
    , m_textWidget(new TextGraphicsWidget(bubble()))
{
    auto* row = new QGraphicsLinearLayout(Qt::Horizontal);
    row->setContentsMargins(0, 0, 0, 0);
    row->addItem(m_mark);
    row->setAlignment(m_mark, Qt::AlignVCenter);
    row->addItem(m_textWidget);
    m_mark->hide();

    m_textWidget->setAnimationDriver(driver);
    Factory* factory = Factory::instance();
    // Without a factory or settings the text widget keeps the font it was made with.
    if (Settings* settings = factory ? factory->settings() : nullptr)
        m_textWidget->setTextFont(settings->defaultChatFont());
    bubbleLayout()->addItem(row);
}

int ChatMessageItemGraphicsWidget::type() const
{
    return ChatItemTypes::Message;
}

void ChatMessageItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event& event)
{
    updateGrouping(index, event);
    QPixmap mark;
    // Removal is tested first, so a message both edited and removed gets the trashcan, not the
    // pencil.
    if (index.data(ChatMessagesModel::RemovedRole).toBool()) {
        m_textWidget->setDefaultTextColor(Qt::gray);
        mark = chatIcon("trashcan.svg").pixmap(markSize);
    } else if (index.data(ChatMessagesModel::ModifiedRole).toBool()) {
        m_textWidget->setDefaultTextColor(palette().color(QPalette::Text));
        mark = chatIcon("pencil_black.svg").pixmap(markSize);
    }
    m_textWidget->setPlainText(index.data(ChatMessagesModel::TextRole).toString());
    m_mark->setPixmap(mark);
    // With neither role set the pixmap is null, which hides the mark, also one left from an
    // earlier fill.
    m_mark->setVisible(!mark.isNull());
}

void ChatMessageItemGraphicsWidget::setHighlighted(bool on)
{
    bubble()->setHighlighted(on);
}

/*
 * Shows who has seen the conversation as a line of quiet text and reports hovering over it. The
 * text is rebuilt from the receipt and the conversation's participant count each time the row is
 * set. Hover events of the text child pass through this item's scene event filter, which turns
 * them into signals carrying the text's scene rectangle.
 */
#include "chat_v2/graphicsitems/chatseenitemgraphicswidget.h"

#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "factory.h"
#include "graphics/graphicssimpletext.h"
#include "models/chatmessagesmodel.h"
#include "storage/seenevent.h"
#include "talk/conversation.h"
#include "talk/talk.h"
#include "util/fonts.h"

#include <QEvent>
#include <QGraphicsGridLayout>

ChatSeenItemGraphicsWidget::ChatSeenItemGraphicsWidget(QGraphicsItem* parent)
    : AbstractChatItemGraphicsWidget(parent)
    , m_layout(new QGraphicsGridLayout)
    , m_text(new SimpleTextGraphicsWidget(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_layout->setContentsMargins(10, 5, 10, 0);
    // Nothing is placed in column 0; its fixed width keeps the text clear of the space an avatar
    // takes.
    m_layout->setColumnFixedWidth(0, ChatMessagesModel::avatarSize().width());
    m_layout->setColumnStretchFactor(2, 10);
    m_text->setTextFont(Fonts::normal8());
    m_text->setColor(quietTextColor());
    // Without this the text would get no hover events, and the filter would have nothing to
    // report.
    m_text->setAcceptHoverEvents(true);
    m_layout->addItem(m_text, 0, 1);
    setLayout(m_layout);
    // Built inside a row already in the scene, the item gets no scene change of its own.
    if (scene())
        m_text->installSceneEventFilter(this);
}

int ChatSeenItemGraphicsWidget::type() const
{
    return ChatItemTypes::Seen;
}

void ChatSeenItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event& event)
{
    // An index from another model leaves the present text untouched.
    if (!qobject_cast<const ChatMessagesModel*>(index.model()))
        return;
    const EventStorage::SeenEvent receipt(event);
    Factory* factory = Factory::instance();
    talk::Talk* talk = factory ? factory->talk() : nullptr;
    const int participants = talk ? talk->conversation(receipt.conversationId()).participantCount() : 0;
    // One participant is left out of the count: with five in the conversation, seenText gets 4.
    m_text->setText(receipt.seenText(participants - 1));
    // An open seen-by list follows the new content without a mouse movement.
    if (m_text->isUnderMouse())
        emit seenHoverEnter(textSceneRect());
    // Applies the new text's size at once instead of waiting for the posted layout request.
    m_layout->activate();
}

QVariant ChatSeenItemGraphicsWidget::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // A scene event filter needs both items in one scene.
    if (change == ItemSceneHasChanged && scene())
        m_text->installSceneEventFilter(this);
    return AbstractChatItemGraphicsWidget::itemChange(change, value);
}

bool ChatSeenItemGraphicsWidget::sceneEventFilter(QGraphicsItem* watched, QEvent* event)
{
    if (watched == m_text) {
        if (event->type() == QEvent::GraphicsSceneHoverEnter)
            emit seenHoverEnter(textSceneRect());
        else if (event->type() == QEvent::GraphicsSceneHoverLeave)
            emit seenHoverLeave(textSceneRect());
    }
    // Hover is only observed here; whether the event goes on to the text is left to the base
    // class.
    return AbstractChatItemGraphicsWidget::sceneEventFilter(watched, event);
}

QRect ChatSeenItemGraphicsWidget::textSceneRect() const
{
    return m_text->sceneBoundingRect().toRect();
}

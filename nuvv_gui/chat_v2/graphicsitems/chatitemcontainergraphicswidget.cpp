#include "chat_v2/graphicsitems/chatitemcontainergraphicswidget.h"

#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "chat_v2/graphicsitems/chatmessageitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatseenitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatstateitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatsystemitemgraphicswidget.h"
#include "models/chatmessagesmodel.h"
#include "storage/event.h"
#include "widgets/emoticonanimationdriver.h"

#include <QGraphicsLinearLayout>

namespace {

constexpr int chatStateType = 2;
constexpr int seenType = 11;

EventStorage::Event eventOf(const QModelIndex& index)
{
    const auto* model = qobject_cast<const ChatMessagesModel*>(index.model());
    return model ? model->eventAt(index) : EventStorage::Event();
}

} // namespace

ChatItemContainerGraphicsWidget::ChatItemContainerGraphicsWidget(EmoticonAnimationDriver* driver, QGraphicsItem* parent)
    : GraphicsWidget(parent)
    , m_layout(new QGraphicsLinearLayout(Qt::Vertical))
    , m_driver(driver)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setLayout(m_layout);
}

int ChatItemContainerGraphicsWidget::type() const
{
    return ChatItemTypes::Container;
}

void ChatItemContainerGraphicsWidget::setModelIndex(const QModelIndex& index)
{
    const EventStorage::Event event = eventOf(index);
    if (event.type() != m_eventType) {
        m_eventType = event.type();
        if (m_item) {
            m_layout->removeItem(m_item);
            delete m_item;
            m_item = nullptr;
        }
        m_item = createItem(event);
        m_layout->addItem(m_item);
        emit itemCreated(m_item);
    }
    if (m_item) {
        m_item->setModelIndex(index, event);
        m_item->updateGrouping(index, event);
    }
    updateGeometry();
}

void ChatItemContainerGraphicsWidget::setRowWidth(qreal width)
{
    // As the least and the most width, so that no layout pass narrows the row to its content
    // and every height asked of it is the one at this width.
    setMinimumWidth(width);
    setMaximumWidth(width);
}

qreal ChatItemContainerGraphicsWidget::rowHeight() const
{
    return effectiveSizeHint(Qt::PreferredSize).height();
}

void ChatItemContainerGraphicsWidget::updateGrouping(const QModelIndex& index)
{
    if (m_item)
        m_item->updateGrouping(index, eventOf(index));
    updateGeometry();
}

AbstractChatItemGraphicsWidget* ChatItemContainerGraphicsWidget::createItem(const EventStorage::Event& event)
{
    if (event.isSystemEvent())
        return new ChatSystemItemGraphicsWidget(this);
    // Shared contacts, files, locations and stickers show their text until their own items land.
    switch (event.type()) {
    case chatStateType:
        return new ChatStateItemGraphicsWidget(this);
    case seenType:
        return new ChatSeenItemGraphicsWidget(this);
    default:
        return new ChatMessageItemGraphicsWidget(m_driver.data(), this);
    }
}

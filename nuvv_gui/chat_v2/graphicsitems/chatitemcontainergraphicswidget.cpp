#include "chat_v2/graphicsitems/chatitemcontainergraphicswidget.h"

#include "chat_v2/graphicsitems/chatcloudfiletransferitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "chat_v2/graphicsitems/chatmessageitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatp2pfiletransferitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatseenitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatstateitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatsystemitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatvoicemessageitemgraphicswidget.h"
#include "chat_v2/graphicsitems/geolocationitemgraphicswidget.h"
#include "chat_v2/graphicsitems/giphyitemgraphicswidget.h"
#include "chat_v2/graphicsitems/sharedcontactitemgraphicswidget.h"
#include "chat_v2/graphicsitems/stickeritemgraphicswidget.h"
#include "models/chatmessagesmodel.h"
#include "storage/cloudfileevent.h"
#include "storage/event.h"
#include "storage/stickerevent.h"
#include "talk/recordtype.h"
#include "textmarkup/emoticonanimationdriver.h"

#include <QEvent>
#include <QGraphicsLinearLayout>

namespace {

constexpr int chatStateType = 2;
constexpr int seenType = 11;

ChatVoiceMessageItemGraphicsWidget* newVoiceItem(QGraphicsItem* parent)
{
    auto* item = new ChatVoiceMessageItemGraphicsWidget(parent);
    ChatVoiceMessageItemGraphicsWidget::joinPlayback(item);
    return item;
}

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
    // A row's parts stay inside it: painting and hit tests pass over the parts of rows out
    // of sight instead of visiting every item of a long history. Its one item is laid out on
    // the row's own rectangle, so the row does not clip it: a clip costs every painted row
    // buffers the height of the window, and the flag above is void while the row clips.
    setFlag(QGraphicsItem::ItemClipsChildrenToShape, false);
    setFlag(QGraphicsItem::ItemContainsChildrenInShape);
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
    m_groupingStale = false;
    updateGeometry();
}

void ChatItemContainerGraphicsWidget::release()
{
    if (!m_item)
        return;
    m_layout->removeItem(m_item);
    delete m_item;
    m_item = nullptr;
    m_eventType = 0;
    m_groupingStale = true;
    m_letGo = true;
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

bool ChatItemContainerGraphicsWidget::event(QEvent* event)
{
    // A row out of sight is filled but not laid out: each change of its content asks for a
    // layout, which the first geometry the timeline gives it makes at once.
    if (event->type() == QEvent::LayoutRequest && size().width() <= 0)
        return true;
    return GraphicsWidget::event(event);
}

void ChatItemContainerGraphicsWidget::updateGrouping(const QModelIndex& index)
{
    m_groupingStale = false;
    if (m_item)
        m_item->updateGrouping(index, eventOf(index));
    updateGeometry();
}

bool ChatItemContainerGraphicsWidget::holdsMessage(const EventStorage::Event& event)
{
    if (event.isSystemEvent())
        return false;
    switch (event.type()) {
    case chatStateType:
    case talk::SharedContactEventRecord:
    case talk::FileTransferEventRecord:
    case talk::GeoLocationEventRecord:
    case seenType:
    case talk::CloudFileEventRecord:
        return false;
    default:
        return true;
    }
}

AbstractChatItemGraphicsWidget* ChatItemContainerGraphicsWidget::createItem(const EventStorage::Event& event)
{
    if (event.isSystemEvent())
        return new ChatSystemItemGraphicsWidget(this);
    switch (event.type()) {
    case chatStateType:
        return new ChatStateItemGraphicsWidget(this);
    case talk::SharedContactEventRecord:
        return new SharedContactItemGraphicsWidget(this);
    case talk::FileTransferEventRecord:
        return new ChatP2PFileTransferItemGraphicsWidget(this);
    case talk::GeoLocationEventRecord:
        return new GeoLocationItemGraphicsWidget(this);
    case seenType:
        return new ChatSeenItemGraphicsWidget(this);
    case talk::CloudFileEventRecord:
        if (EventStorage::CloudFileEvent(event).isVoiceMessage())
            return newVoiceItem(this);
        return new ChatCloudFileTransferItemGraphicsWidget(this);
    case talk::StickerEventRecord: {
        BaseStickerItemGraphicsWidget* sticker = nullptr;
        if (EventStorage::StickerEvent(event).stickerType() == EventStorage::StickerEvent::Gif)
            sticker = new GiphyItemGraphicsWidget(this);
        else
            sticker = new StickerItemGraphicsWidget(this);
        sticker->setPlaysWhenNew(!m_letGo);
        return sticker;
    }
    default:
        return new ChatMessageItemGraphicsWidget(m_driver.data(), this);
    }
}

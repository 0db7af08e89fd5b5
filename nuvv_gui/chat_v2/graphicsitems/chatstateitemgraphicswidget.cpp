/*
 * Shows a picture beside one line of bold text, in a row whose spare width goes to the text. It
 * keeps no copy of the event: the model index supplies both the picture and the words.
 */
#include "chat_v2/graphicsitems/chatstateitemgraphicswidget.h"

#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "graphics/graphicspixmap.h"
#include "graphics/graphicssimpletext.h"
#include "models/chatmessagesmodel.h"
#include "util/fonts.h"

#include <QGraphicsLinearLayout>

ChatStateItemGraphicsWidget::ChatStateItemGraphicsWidget(QGraphicsItem* parent)
    : AbstractChatItemGraphicsWidget(parent)
    , m_avatar(new PixmapGraphicsWidget(this))
    , m_text(new SimpleTextGraphicsWidget(this))
{
    auto* layout = new QGraphicsLinearLayout(Qt::Horizontal);
    layout->setContentsMargins(10, 5, 10, 0);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_text->setTextFont(Fonts::bold9());
    layout->addItem(m_avatar);
    layout->addItem(m_text);
    layout->setAlignment(m_text, Qt::AlignVCenter);
    setLayout(layout);
}

int ChatStateItemGraphicsWidget::type() const
{
    return ChatItemTypes::State;
}

void ChatStateItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event&)
{
    // Both roles are read at each fill; one without data converts to a null pixmap or an empty
    // string, not to the value shown before.
    m_avatar->setPixmap(qvariant_cast<QPixmap>(index.data(ChatMessagesModel::AvatarRole)));
    m_text->setText(index.data(ChatMessagesModel::TextRole).toString());
}

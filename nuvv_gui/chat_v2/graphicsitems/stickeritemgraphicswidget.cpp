/*
 * Shows a sticker by looking it up in the stickers controller and loading its picture into the
 * movie of the base class. An animated one gets a play button and is left to the base class to
 * play or hold.
 */
#include "chat_v2/graphicsitems/stickeritemgraphicswidget.h"

#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "factory.h"
#include "graphics/graphicsmovie.h"
#include "stickerscontroller.h"

#include <QMovie>

StickerItemGraphicsWidget::StickerItemGraphicsWidget(QGraphicsItem* parent)
    : BaseStickerItemGraphicsWidget(parent)
{
}

int StickerItemGraphicsWidget::type() const
{
    return ChatItemTypes::Sticker;
}

void StickerItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event& event)
{
    BaseStickerItemGraphicsWidget::setModelIndex(index, event);
    const EventStorage::StickerEvent sticker = stickerEvent();
    Factory* factory = Factory::instance();
    StickersController* stickers = factory ? factory->stickersController() : nullptr;
    if (!sticker.isValid() || !movie() || !stickers)
        return;
    const Sticker found = stickers->stickerForEvent(sticker);
    movie()->stop();
    movieWidget()->setFixedSize(stickers->stickerSize(found));
    const StickersCategory category = stickers->category(found.categoryId);
    // A category with id -2 adds no prefix. Otherwise category "Cats" and title "Hello" give "Cats
    // : Hello".
    const QString prefix = category.id != -2 ? QStringLiteral("%0 : ").arg(category.name) : QString();
    movieWidget()->setToolTip(tr("%0%1").arg(prefix, found.title));
    movie()->setFileName(found.url);
    if (found.animated) {
        createPlayButton();
        playOrShowFirstFrame();
    } else {
        // A still picture is never started, so its single frame is loaded by hand.
        movie()->jumpToFrame(0);
    }
}

#pragma once

#include "chat_v2/graphicsitems/basestickeritemgraphicswidget.h"

// A sticker of the built-in sets, its picture resolved by the stickers controller.
class StickerItemGraphicsWidget : public BaseStickerItemGraphicsWidget
{
    Q_OBJECT

public:
    explicit StickerItemGraphicsWidget(QGraphicsItem* parent = nullptr);

    int type() const override;
    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;
};

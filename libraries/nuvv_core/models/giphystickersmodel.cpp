/*
 * Builds rows from sticker objects, with GiphyStickersRequest reading the values out of the JSON.
 * The model requests nothing itself: a view's wish for more becomes a signal, and the receiver
 * adds the rows it makes with createItem.
 */
#include "models/giphystickersmodel.h"

#include "requests/giphystickersrequest.h"

#include <QJsonObject>
#include <QStandardItem>

GiphyStickersModel::GiphyStickersModel(QObject* parent)
    : QStandardItemModel(parent)
{
}

GiphyStickersModel::~GiphyStickersModel() = default;

void GiphyStickersModel::fetchMore(const QModelIndex& parent)
{
    // No request under way is recorded here, so the signal is emitted at each call while the mode
    // is 1.
    if (canFetchMore(parent))
        emit requestFetchStickers();
}

bool GiphyStickersModel::canFetchMore(const QModelIndex& /*parent*/) const
{
    return m_pagingMode == 1;
}

void GiphyStickersModel::setPagingMode(int mode)
{
    // Setting the same mode again must not lose the rows already loaded.
    if (mode == m_pagingMode)
        return;
    m_pagingMode = mode;
    clear();
}

QStandardItem* GiphyStickersModel::createItem(const QJsonObject& sticker) const
{
    const QSize previewSize = GiphyStickersRequest::downsampledSize(sticker);
    auto* item = new QStandardItem;
    item->setEditable(false);
    // With the size from the sticker object, a view can lay the row out before the picture is
    // there.
    item->setSizeHint(previewSize);
    item->setData(GiphyStickersRequest::stickerId(sticker), IdRole);
    item->setData(previewSize.height(), HeightRole);
    item->setData(previewSize.width(), WidthRole);
    item->setData(GiphyStickersRequest::downsampledUrl(sticker), PreviewUrlRole);
    item->setData(GiphyStickersRequest::originalUrl(sticker), OriginalUrlRole);
    item->setData(GiphyStickersRequest::originalFileSize(sticker), OriginalSizeRole);
    item->setData(GiphyStickersRequest::stickerHash(sticker), StickerHashRole);
    return item;
}

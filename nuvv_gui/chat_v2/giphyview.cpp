/*
 * Sets up a fixed-size grid of GIF cells and passes on a clicked GIF's URL when it is valid.
 */
#include "chat_v2/giphyview.h"

#include "chat_v2/giphydelegate.h"

#include "models/giphystickersmodel.h"

#include <QScrollBar>

GiphyView::GiphyView(GiphyStickersManager* manager, QWidget* parent)
    : StickersView(parent)
{
    setObjectName(QStringLiteral("GiphyView"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setResizeMode(QListView::Fixed);
    setSpacing(cellSpacing);
    // Two cells and six gaps make 2 * 200 + 6 * 2 = 412 pixels, plus the scroll bar, which is
    // always shown so the columns never lose width to it.
    setFixedSize(2 * cellWidth + 6 * cellSpacing + verticalScrollBar()->sizeHint().width(), 200);
    setItemDelegate(new GiphyDelegate(manager, this));
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        const QUrl url = index.data(GiphyStickersModel::OriginalUrlRole).toUrl();
        if (url.isValid())
            emit giphySelected(url);
    });
}

void GiphyView::setModel(QAbstractItemModel* model)
{
    if (model)
        StickersView::setModel(model);
}

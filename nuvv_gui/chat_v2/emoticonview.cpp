#include "chat_v2/emoticonview.h"

EmoticonView::EmoticonView(QWidget* parent)
    : QListView(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
}

void EmoticonView::setModel(QAbstractItemModel* model)
{
    QListView::setModel(model);
    if (model)
        openEditors(0, model->rowCount() - 1);
}

void EmoticonView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    if (!parent.isValid())
        openEditors(start, end);
}

void EmoticonView::openEditors(int start, int end)
{
    for (int row = start; row <= end; ++row)
        openPersistentEditor(model()->index(row, 0));
}

/*
 * Opens a persistent editor for each inserted row, once the base class has taken the rows in.
 */
#include "attachmentview.h"

QSize AttachmentView::sizeHint() const
{
    return contentsSize();
}

void AttachmentView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    if (!model())
        return;
    for (int row = start; row <= end; ++row)
        openPersistentEditor(model()->index(row, 0, parent));
}

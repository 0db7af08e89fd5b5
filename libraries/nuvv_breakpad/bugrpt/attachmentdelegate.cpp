/*
 * Uses the view's editor mechanism to show attachments: a row's editor is its tile, filled from
 * the model and stretched over the row.
 */
#include "attachmentdelegate.h"

#include "attachmentitemwidget.h"
#include "attachmentlook.h"
#include "attachmentmodel.h"

QWidget* AttachmentDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* tile = new AttachmentItemWidget(parent);
    // Signal to signal: the tile sends its own file path, so no index has to be kept here.
    connect(tile, &AttachmentItemWidget::removeClicked, this, &AttachmentDelegate::removeClicked);
    setEditorData(tile, index);
    return tile;
}

void AttachmentDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* tile = qobject_cast<AttachmentItemWidget*>(editor))
        tile->setIndex(index);
}

void AttachmentDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    // The tile covers the whole row rectangle, which sizeHint has sized.
    if (editor && index.isValid())
        editor->setGeometry(option.rect);
}

QSize AttachmentDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    // The tile's layout takes the same margins, so thumbnail and row size stay in step.
    const QMargins margins = AttachmentLook::itemMargins();
    return index.data(AttachmentModel::ThumbnailSizeRole).toSize().grownBy(margins);
}

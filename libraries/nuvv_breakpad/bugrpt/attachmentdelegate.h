/*
 * Creates, fills, places and sizes the tiles through the item view's editor calls. A row shows its
 * tile only while the view has an editor open on it.
 */
#pragma once

#include <QStyledItemDelegate>

// Gives every row of the attachment list a live tile (AttachmentItemWidget).
class AttachmentDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    // Carries the path the clicked tile last read from its index; the row itself is not removed
    // here.
    void removeClicked(const QString& filePath);
};

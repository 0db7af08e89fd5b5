#pragma once

#include <QStyledItemDelegate>

// Draws a cell of the blocked contacts table with a light separator under it.
class BlockedContactListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

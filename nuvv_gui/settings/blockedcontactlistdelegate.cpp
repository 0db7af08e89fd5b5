/*
 * Lets the standard delegate paint the cell first, then draws a grey line along its bottom edge,
 * leaving the painter's state unchanged.
 */
#include "settings/blockedcontactlistdelegate.h"

#include <QPainter>

void BlockedContactListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(QColor(0xE9, 0xE9, 0xE9));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

/*
 * Draws a page row by hand, without the base class's painting: first the selection band, then the
 * icon, then the name. Positions come from the row rectangle and are mirrored in a right-to-left
 * layout. The fixed row height fits the uniform item sizes the list asks for.
 */
#include "settings/preferenceslistwidgetdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

namespace {

const QColor pageSelectedColor(0xE9, 0xE9, 0xE9);
const int pageRowHeight = 34;
const int iconMargin = 20;
const int textMargin = 40;

} // namespace

void PreferencesListWidgetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    painter->save();
    painter->setFont(option.font);
    if (option.state & QStyle::State_Selected) {
        painter->setPen(pageSelectedColor);
        painter->setBrush(pageSelectedColor);
        painter->drawRect(option.rect);
    }
    const QPixmap pixmap = index.data(Qt::DecorationRole).value<QPixmap>();
    // The pixmap counts device pixels: 32 at a ratio of 2 takes 16 here, which puts the icon 9
    // pixels below the top of a 34-pixel row.
    const QSize logical(qRound(pixmap.width() / pixmap.devicePixelRatio()),
                        qRound(pixmap.height() / pixmap.devicePixelRatio()));
    const int iconTop = option.rect.top() + (option.rect.height() - logical.height()) / 2;
    const bool rightToLeft = QApplication::layoutDirection() == Qt::RightToLeft;
    // QRect::right() is the last pixel inside, hence the + 1. In a row 136 wide a 16-pixel icon
    // starts at 20, or at 100 when mirrored.
    const int iconLeft =
        rightToLeft ? option.rect.right() + 1 - iconMargin - logical.width() : option.rect.left() + iconMargin;
    if (!pixmap.isNull())
        painter->drawPixmap(QRect(QPoint(iconLeft, iconTop), logical), pixmap);
    const QRect textRect = option.rect.adjusted(rightToLeft ? 0 : textMargin, 0, rightToLeft ? -textMargin : 0, 0);
    // In a selected row the pen still has the band's colour, which would hide the name.
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize PreferencesListWidgetDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(pageRowHeight);
    return size;
}

/*
 * Paints one navigation row by handing out its width step by step: the icon takes the leading
 * edge, the badge the trailing edge, the title what lies between, and the credit what the title
 * leaves. Each step reads edges set by the one before, so their order matters. Counts and credit
 * come from the model's roles, while the text colour is the one given to setTextColor.
 */
#include "mainwindow/navigationlistwidgetdelegate.h"

#include "mainwindow/navigationlistwidget.h"

#include "avatar/badgepainter.h"

#include "util/formatting.h"

#include "util/fonts.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>

QRect NavigationListWidgetDelegate::creditRect(const QRect& titleRect, int titleWidth, bool rightToLeft)
{
    // With a title area from x 48 to 247, a 50 pixel title moves the left edge to 114. A 190 pixel
    // title moves it to 254, past the right edge, and the rectangle becomes invalid.
    QRect rect = titleRect;
    if (rightToLeft)
        rect.setRight(rect.right() - titleWidth - 16);
    else
        rect.setLeft(rect.left() + titleWidth + 16);
    return rect;
}

void NavigationListWidgetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    const bool rightToLeft = QApplication::layoutDirection() == Qt::RightToLeft;
    const QRect row = option.rect;
    // A 36 pixel row keeps 24 pixels of content, in which the 16 pixel icon is centred by its
    // offset of 4.
    const QRect content = row.adjusted(16, 6, -16, -6);

    if (option.state & QStyle::State_Selected)
        painter->fillRect(row, option.palette.color(QPalette::Highlight));

    // QRect::right() is the last pixel inside, so subtracting 15 makes the 16 pixel icon end
    // exactly on the content's edge.
    const QRect iconRect(rightToLeft ? content.right() - 15 : content.left(), content.top() + 4, 16, 16);
    const QVariant decoration = index.data(Qt::DecorationRole);
    const QIcon icon = decoration.canConvert<QIcon>() ? decoration.value<QIcon>() : QIcon();
    if (!icon.isNull()) {
        const QPixmap pixmap = icon.pixmap(QSize(16, 16));
        // The source rectangle counts the pixmap's own pixels: at a device pixel ratio of 2 it is
        // 32x32 for a 16x16 target.
        painter->drawPixmap(iconRect, pixmap, QRect(QPoint(0, 0), iconRect.size() * pixmap.devicePixelRatio()));
    }

    const qint64 unread = index.data(NavigationListWidget::UnreadCountRole).toLongLong();
    // Without unread items this empty rectangle still marks where the title must stop. In a
    // left-to-right row from 0 to 239 it sits at 231, so the title runs from 47 to 223.
    QRect badgeRect(rightToLeft ? row.left() + 8 : row.right() - 8, content.center().y(), 0, 0);
    if (unread != 0) {
        painter->fillRect(QRect(rightToLeft ? row.right() - 1 : row.left(), row.top(), 2, row.height()),
                          QColor("#FC0021"));
        BadgePainter badge(int(row.height() * 0.65), Fonts::normal7());
        badge.setCount(quint64(unread));
        // The moves below keep the size, so it must be set first; a wider badge then grows inwards
        // and shortens the title.
        badgeRect.setSize(badge.size());
        if (rightToLeft)
            badgeRect.moveLeft(row.left() + 8);
        else
            badgeRect.moveRight(row.right() - 8);
        badgeRect.moveTop(content.center().y() - badge.size().height() / 2);
        badge.paint(painter, badgeRect.topLeft());
    }

    painter->save();
    painter->setPen(m_textColor);
    painter->setFont(Fonts::normal10());
    QRect titleRect = content;
    if (rightToLeft) {
        titleRect.setLeft(badgeRect.right() + 8);
        titleRect.setRight(iconRect.left() - 16);
    } else {
        titleRect.setLeft(iconRect.right() + 16);
        titleRect.setRight(badgeRect.left() - 8);
    }
    const QFontMetrics metrics(painter->font());
    const QString title = metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleRect.width());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);

    const double credit = index.data(NavigationListWidget::CreditRole).toDouble();
    // A credit of 0 is still painted; just the -1 marker hides it.
    if (!qFuzzyCompare(credit, -1.0)) {
        // The width is that of the title after eliding, so a title that fills its space leaves no
        // valid rectangle and the credit is skipped.
        const QRect rect = creditRect(titleRect, metrics.horizontalAdvance(title), rightToLeft);
        if (rect.isValid()) {
            const QString text = tr("Credit: $") + Util::splitAmount(credit, 4, 2, QChar()).first;
            // Eliding on the left sacrifices the label first and keeps the last digits of the
            // amount.
            painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(text, Qt::ElideLeft, rect.width()));
        }
    }
    painter->restore();
}

QSize NavigationListWidgetDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // NavigationListWidget computes its fixed height from this same constant, so the hint must not
    // follow the font.
    size.setHeight(NavigationListWidget::rowHeight);
    return size;
}

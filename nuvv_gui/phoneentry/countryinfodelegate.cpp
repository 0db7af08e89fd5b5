/*
 * Paints one country row by hand: background, flag, "name (prefix)", then the rate in the room
 * left over. The pieces are laid out in sequence, each starting where the one before ended, so
 * their order matters. Widths are cut to fit and nothing is drawn outside the row. In a
 * right-to-left layout the same steps run from the right edge.
 */
#include "phoneentry/countryinfodelegate.h"

#include "models/countryinfolistmodel.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyle>

namespace {

Qt::Alignment textAlignment(Qt::LayoutDirection layout, const QString& text, Qt::AlignmentFlag leftToRight)
{
    // In a left-to-right row the wanted side is used as it is. In a right-to-left row, text that
    // runs left to right gets the opposite side, so AlignLeft becomes AlignRight for a Latin name,
    // while right-to-left text keeps AlignLeft.
    if (layout == Qt::LeftToRight)
        return leftToRight | Qt::AlignVCenter;
    const bool rightToLeftText = text.isRightToLeft();
    const Qt::AlignmentFlag mirrored = leftToRight == Qt::AlignLeft ? Qt::AlignRight : Qt::AlignLeft;
    return (rightToLeftText ? leftToRight : mirrored) | Qt::AlignVCenter;
}

} // namespace

CountryInfoDelegate::CountryInfoDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize CountryInfoDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(32);
    return size;
}

void CountryInfoDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPixmap flag = index.data(CountryInfoListModel::SmallFlagRole).value<QPixmap>();
    const QString rate = index.data(CountryInfoListModel::RateTextRole).toString();
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString prefix = index.data(CountryInfoListModel::DialCodeRole).toString();
    // Both values go into one arg() call, so a "%2" inside a name is not taken for a placeholder.
    const QString main = QStringLiteral("%1 (%2)").arg(name, prefix);

    painter->save();
    painter->setClipRect(option.rect);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // An enabled row counts as active only in a view whose window is active; without a view it is
    // Inactive.
    QPalette::ColorGroup group = QPalette::Disabled;
    if (option.state & QStyle::State_Enabled)
        group = view && view->isActiveWindow() ? QPalette::Active : QPalette::Inactive;

    if (!option.showDecorationSelected && option.backgroundBrush.style() != Qt::NoBrush) {
        painter->setBrushOrigin(option.rect.topLeft());
        painter->fillRect(option.rect, option.backgroundBrush);
    }
    const QColor window = option.palette.color(group, QPalette::Window);
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, window.lighter(140));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, window.lighter(180));

    const Qt::LayoutDirection layout = option.direction;
    const QRect content = option.rect.adjusted(2, 1, -2, -1);
    // A pixmap's size is in device pixels: 48 pixels at a ratio of 2 take 24 in the layout.
    const QSize flagSize = (QSizeF(flag.size()) / flag.devicePixelRatio()).toSize();
    const QRect flagRect = QStyle::alignedRect(layout, Qt::AlignLeft | Qt::AlignVCenter, flagSize, content);
    painter->drawPixmap(flagRect, flag);

    QRect textRect = content;
    // QRect::right() is the last pixel inside the rectangle, so the 1 steps past it and the 10 is
    // the gap.
    if (layout == Qt::LeftToRight)
        textRect.setLeft(flagRect.right() + 1 + 10);
    else
        textRect.setRight(flagRect.left() - 1 - 10);
    const QFont font = view ? view->font() : option.font;
    const QColor textColor = view ? view->palette().color(group, QPalette::Text) : option.palette.color(group, QPalette::Text);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const QString elided = metrics.elidedText(main, Qt::ElideRight, textRect.width()).trimmed();
    QRect used;
    painter->setPen(textColor);
    painter->drawText(textRect, int(textAlignment(layout, elided, Qt::AlignLeft)), elided, &used);

    QRect rateRect = textRect;
    if (layout == Qt::LeftToRight)
        rateRect.setLeft(used.right() + 1 + 10);
    else
        rateRect.setRight(used.left() - 1 - 10);
    // A long name can use up the row; the rate is then left out.
    if (rateRect.width() > 0 && !rate.isEmpty()) {
        painter->setPen(QColor(QStringLiteral("#A7A9AD")));
        const QString elidedRate = metrics.elidedText(rate, Qt::ElideRight, rateRect.width());
        painter->drawText(rateRect, int(textAlignment(layout, elidedRate, Qt::AlignRight)), elidedRate);
    }
    painter->restore();
}

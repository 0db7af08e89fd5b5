/*
 * Draws a row of the country list by hand: background, flag, name and, when switched on, the dial
 * prefix at the right. Whether the prefix shows is asked of the country list at each paint, so the
 * delegate keeps no copy of that setting. The base class supplies the size hint, of which only the
 * width is kept.
 */
#include "phoneentry/countrycomboboxitemdelegate.h"

#include "models/countryinfolistmodel.h"

#include <QAbstractProxyModel>
#include <QPainter>
#include <QStyle>

namespace {

// The country list under any filters the box puts over it.
bool showsPrefix(const QAbstractItemModel* model)
{
    // Each turn goes one proxy down. A proxy without a source yields null, which ends the loop and
    // gives false.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    const auto* countries = qobject_cast<const CountryInfoListModel*>(model);
    return countries && countries->isPrefixVisible();
}

} // namespace

CountryComboBoxItemDelegate::CountryComboBoxItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    setObjectName(QStringLiteral("CountryComboBoxItemDelegate"));
}

QSize CountryComboBoxItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Fixes the row height whatever the font or the flag would ask for.
    size.setHeight(32);
    return size;
}

void CountryComboBoxItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    const QVariant flagData = index.data(CountryInfoListModel::LargeFlagRole);
    // Data that is no pixmap gives a null one: no flag is drawn and the name moves left into its
    // place.
    const QPixmap flag = flagData.canConvert<QPixmap>() ? flagData.value<QPixmap>() : QPixmap();
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString prefix = index.data(CountryInfoListModel::DialCodeRole).toString();
    const bool prefixShown = showsPrefix(index.model());
    const bool selected = option.state & QStyle::State_Selected;

    painter->save();
    // Replaces the painter's clip with the row, so nothing spills onto neighbouring rows; the
    // final restore() brings the old clip back.
    painter->setClipRect(option.rect, Qt::ReplaceClip);
    QPalette::ColorGroup group = QPalette::Disabled;
    if (option.state & QStyle::State_Enabled)
        group = (option.state & QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive;
    // With showDecorationSelected set, the highlight takes the place of the row's own background.
    // Otherwise that background is laid first and the highlight of a selected row goes over it.
    if (option.showDecorationSelected && selected) {
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    } else {
        if (option.backgroundBrush.style() != Qt::NoBrush) {
            const QPointF origin = painter->brushOrigin();
            // Starts a patterned brush at the row's own corner; the old origin is put back
            // straight after the fill.
            painter->setBrushOrigin(option.rect.topLeft());
            painter->fillRect(option.rect, option.backgroundBrush);
            painter->setBrushOrigin(origin);
        }
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    }

    const QRect content = option.rect.adjusted(2, 1, -2, -1);
    // Converts device pixels to layout units: a 48 by 48 pixmap with ratio 2 takes 24 by 24. A
    // null pixmap gives a zero size.
    const QSizeF flagSize = QSizeF(flag.size()) / (flag.isNull() ? 1.0 : flag.devicePixelRatio());
    // Centres the flag vertically. In a row from 0 to 32 the content starts at 1 and is 30 high,
    // so a 24 high flag begins at 1 + 3 = 4.
    const QRectF flagRect(0, content.top() + (content.height() - flagSize.height()) * 0.5, flagSize.width(),
                          flagSize.height());
    if (!flag.isNull())
        painter->drawPixmap(flagRect, flag, QRectF(flag.rect()));

    // Leaves 5 units on each side of the name. With content starting at 2 and a flag 24 wide, the
    // name starts at 31; at the right it ends 5 before the prefix column or, without one, before
    // the content's edge.
    const QRect nameRect = content.adjusted(int(flagSize.width()) + 5, 0, prefixShown ? -(prefixWidth + 5) : -5, 0);
    painter->setPen(Qt::black);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(name, Qt::ElideRight, nameRect.width()));
    if (prefixShown) {
        QRect prefixRect = content;
        // Moves only the left edge, which makes the column exactly prefixWidth wide, so prefixes
        // line up on the right from row to row.
        prefixRect.setLeft(content.x() + content.width() - prefixWidth);
        painter->setPen(selected ? Qt::black : Qt::gray);
        painter->drawText(prefixRect, Qt::AlignRight | Qt::AlignVCenter, prefix);
    }
    painter->restore();
}

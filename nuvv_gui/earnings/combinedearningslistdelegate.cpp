/*
 * Draws one list row: hover fill and icon first, then the value, then the name in whatever width
 * the value has left. paint() picks paintAmount() or paintPercentage() from the model's value
 * type. Either one returns the x where the name must end, or begin in a right-to-left layout, so
 * the value has to be drawn before the name. The scheme's colours and the coin come from
 * setColorScheme(); before its first call both colours are invalid and the coin is null.
 */
#include "earnings/combinedearningslistdelegate.h"

#include "earnings/earningsresources.h"

#include "models/combinedearningsmodel.h"
#include "util/fonts.h"
#include "util/formatting.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kEarningsRowHeight = 36;
constexpr int kEarningsIconSize = 16;
constexpr int kEarningsCoinSize = 14;
// Measured from the content's edge: the 16-pixel icon plus a gap of 16 before the name.
constexpr int kEarningsNameIndent = 32;
// The value type that selects an amount; any other value, or one that is no number, gives a
// percentage.
constexpr int kEarningsMoneyKind = 1;

// Gives an invalid colour when the model sets none, which paint() takes as the cue to use the
// scheme's colours.
QColor rowForeground(const QModelIndex& index)
{
    return qvariant_cast<QColor>(index.data(Qt::ForegroundRole));
}

} // namespace

CombinedEarningsListDelegate::CombinedEarningsListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    setObjectName(QStringLiteral("CombinedEarningsListDelegate"));
}

void CombinedEarningsListDelegate::setColorScheme(ApplicationStyle::ColorScheme scheme)
{
    initEarningsResources();
    // Every scheme except Onyx counts as light, so a newly added one gets black amounts and the
    // black coin.
    const bool light = scheme != ApplicationStyle::Onyx;
    m_textColor = ApplicationStyle::colorSchemeColor(scheme, QPalette::WindowText);
    m_amountColor = light ? Qt::black : Qt::white;
    const QString coin = light ? QStringLiteral(":/nuvv_gui/mainwindow/resources/coin_black_14x14.svg")
                               : QStringLiteral(":/nuvv_gui/mainwindow/resources/coin_white_14x14.svg");
    // Rendered once per scheme change rather than for each row.
    m_coin = QIcon(coin).pixmap(QSize(kEarningsCoinSize, kEarningsCoinSize), QIcon::Normal, QIcon::Off);
}

void CombinedEarningsListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    const bool rightToLeft = QApplication::layoutDirection() == Qt::RightToLeft;
    const QRectF row = option.rect;
    // Margins of 16 at the sides and 6 above and below: a row 36 high leaves 24 for the content.
    const QRectF content = row.adjusted(16, 6, -16, -6);

    if ((option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_Enabled))
        painter->fillRect(row, option.palette.color(QPalette::Highlight));

    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    if (!icon.isNull()) {
        const QPixmap pixmap = icon.pixmap(QSize(kEarningsIconSize, kEarningsIconSize), QIcon::Normal, QIcon::Off);
        // 4 above the icon centres it: 4 + 16 + 4 fills the 24 of the content's height.
        const QRectF target(rightToLeft ? content.right() - kEarningsIconSize : content.left(), content.top() + 4, kEarningsIconSize,
                            kEarningsIconSize);
        painter->drawPixmap(target, pixmap, QRectF(QPointF(0, 0), pixmap.size()));
    }

    painter->save();
    const QColor rowColor = rowForeground(index);
    // A valid row colour replaces the scheme's colour for the value here and for the name further
    // down.
    painter->setPen(rowColor.isValid() ? rowColor : m_amountColor);
    const QPair<QString, QString> parts = Util::splitAmount(index.data(CombinedEarningsModel::ValueRole).toDouble(), 4, 2, QChar());
    bool isKind = false;
    const int kind = index.data(CombinedEarningsModel::ValueTypeRole).toInt(&isKind);
    const qreal limit = isKind && kind == kEarningsMoneyKind ? paintAmount(painter, content, parts, rightToLeft)
                                                     : paintPercentage(painter, content, parts.first, rightToLeft);

    // The name gets what lies between the icon and the value. With content from 16 to 284 and a
    // limit of 232, it runs from 48 to 232.
    QRectF nameRect = content;
    if (rightToLeft) {
        nameRect.setLeft(limit);
        nameRect.setRight(content.right() - kEarningsNameIndent);
    } else {
        nameRect.setLeft(content.left() + kEarningsNameIndent);
        nameRect.setRight(limit);
    }
    painter->setPen(rowColor.isValid() ? rowColor : m_textColor);
    painter->setFont(Fonts::normal10());
    // The font must be set before this, as the metrics are the painter's current ones. A value
    // wider than the row can make the width negative, hence the clamp to 0; rounding up keeps a
    // name that just fits from being elided over a fraction of a pixel.
    const QString name = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                           int(std::ceil(std::max<qreal>(nameRect.width(), 0))));
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    painter->restore();
}

qreal CombinedEarningsListDelegate::paintAmount(QPainter* painter, const QRectF& content,
                                                const QPair<QString, QString>& parts, bool rightToLeft) const
{
    QFont big = Fonts::bold10();
    big.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QFont small = Fonts::normal7();
    const QFontMetricsF bigMetrics(big);
    const QFontMetricsF smallMetrics(small);
    QRectF firstRect = bigMetrics.boundingRect(parts.first);
    // Only the vertical position of this rectangle is used: it gives the baseline that both text
    // sizes share.
    firstRect.moveCenter(content.center());
    const qreal baseline = firstRect.top() + bigMetrics.ascent();
    // The advance, not the ink's box: only the advance holds the letter spacing, and the
    // smaller decimals would otherwise cover the last digit.
    const qreal firstWidth = bigMetrics.horizontalAdvance(parts.first);
    const qreal secondWidth = smallMetrics.boundingRect(parts.second).width();
    // Everything hangs on x2, the left edge of the small part. With content ending at 284, a small
    // part 10 wide and a first part 20 wide, x2 is 274, the first part starts at 253.5, the coin
    // spans 236 to 250 and the name ends at 232. Digits keep their order in right-to-left layouts,
    // so there the coin goes to the right of the small part.
    const qreal x2 = rightToLeft ? content.left() + secondWidth + 16 : content.right() - secondWidth;

    painter->setFont(small);
    painter->drawText(QPointF(x2, baseline), parts.second);
    painter->setFont(big);
    painter->drawText(QPointF(x2 - (firstWidth + 0.5), baseline), parts.first);

    // The size in layout units: a pixmap of 28 pixels with a ratio of 2 takes up 14.
    QRectF coinRect(QPointF(), QSizeF(m_coin.size()) / m_coin.devicePixelRatio());
    coinRect.moveCenter(QPointF(0, content.center().y()));
    if (rightToLeft)
        coinRect.moveLeft(x2 + secondWidth + 4);
    else
        coinRect.moveRight(x2 - (firstWidth + 4));
    if (!m_coin.isNull())
        painter->drawPixmap(coinRect, m_coin, QRectF(QPointF(0, 0), m_coin.size()));
    return rightToLeft ? coinRect.right() + 4 : coinRect.left() - 4;
}

qreal CombinedEarningsListDelegate::paintPercentage(QPainter* painter, const QRectF& content, const QString& first,
                                                    bool rightToLeft) const
{
    painter->setFont(Fonts::bold10());
    const QFontMetricsF metrics(painter->font());
    // Only the first part of the split value arrives here, so a percentage shows no small second
    // part.
    const QString text = first + QLatin1Char('%');
    QRectF rect(QPointF(), QSizeF(metrics.horizontalAdvance(text), metrics.height()));
    rect.moveCenter(content.center());
    if (rightToLeft)
        rect.moveLeft(content.left());
    else
        rect.moveRight(content.right());
    painter->drawText(rect, text, QTextOption());
    // Fonts with a negative leading would move the name's end into the percentage.
    return rightToLeft ? rect.right() : rect.left() - 4 * std::max<qreal>(metrics.leading(), 0);
}

// 64 by 36. The width covers the two side margins and the name's indent, so it must follow the
// numbers used in paint().
QSize CombinedEarningsListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The name is elided to the row, so it asks for no width: a long one would otherwise
    // widen every row of the list and push the amounts out of sight.
    return QSize(2 * 16 + kEarningsNameIndent, kEarningsRowHeight);
}

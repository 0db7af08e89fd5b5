/*
 * Paints a history row as columns on a band along its bottom: flag at the edge, source icon in the
 * middle, coin at three quarters, amount beyond it, and date and level centred in the gaps
 * between. A row whose year differs from the row above is taller and carries the year over the
 * band. sizeHint() makes that room and paint() fills it, so both depend on startsYear() and the
 * same band height. Right-to-left layouts mirror the columns.
 */
#include "earnings/earningshistorydelegate.h"

#include "backend/earningshistoryitem.h"
#include "factory.h"
#include "models/earningshistorymodel.h"
#include "util/fonts.h"
#include "util/formatting.h"

#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QPainter>

namespace {

using Item = Backend::EarningsHistoryItem;

// Columns are placed from the row's bottom by this height, and sizeHint() uses it as the height of
// a row without a year.
constexpr int bandHeight = 26;
// The margin at the row's edge and the gap between coin and amount.
constexpr qreal unit = 16;
const QSize iconSize(16, 16);
const QSize historyCoinSize(12, 12);

// Icons and colours shared by all rows. The icon members are built in the order they are declared,
// through a static helper that needs no finished object.
struct HistoryPictures
{
    HistoryPictures()
        : coin(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/coin_black_14x14.svg"))
                   .pixmap(historyCoinSize, QIcon::Normal, QIcon::Off))
        , fallback(icon("bag"))
    {
        // Sources missing from this table get the fallback icon, so a new one still draws
        // something.
        const QList<QPair<int, const char*>> files = {
            {Item::OFFERWALL, "instant_earns"},   {Item::SHOP, "go_shop"},
            {Item::GAMES, "play_games"},          {Item::TALK, "make_calls"},
            {Item::LOCK_SCREEN, "lock_screen"},   {Item::ZUBBCAST, "chat_and_news"},
            {Item::WEB, "smart_web"},             {Item::AUTODONATION, "do_good"},
            {Item::OFFLINE_SHOP, "offline_shop"}, {Item::TALK_CASH_BACK, "make_calls"},
            {Item::COMPUTER, "computer_and_web"},
        };
        for (const auto& file : files)
            sources.insert(file.first, icon(file.second));
    }
    static QIcon icon(const char* name)
    {
        return QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/%1_16x16.svg").arg(QLatin1String(name)));
    }
    QIcon sourceIcon(int source) const { return sources.value(source, fallback); }

    QPixmap coin;
    QIcon fallback;
    QHash<int, QIcon> sources;
    const QColor text{"#333333"};
    const QColor amount{"#444444"};
};

const HistoryPictures& historyPictures()
{
    // Created on first use, when the application object that pixmaps need exists.
    static const HistoryPictures shared;
    return shared;
}

// The model keeps the service's milliseconds in 64 bits; a 32-bit read wraps past 2038.
QDateTime earningTime(const QModelIndex& index)
{
    // Shown in the viewer's time zone, so an earning near New Year can fall in a different year
    // than in UTC. A missing date reads as 0, which is why paint() checks the role itself.
    return QDateTime::fromMSecsSinceEpoch(index.data(EarningsHistoryModel::EarningDateRole).toLongLong(), Qt::UTC)
        .toLocalTime();
}

// The year of the row above, or that of the time 0 for the first row.
int previousYear(const QModelIndex& index)
{
    // Row -1 gives an invalid index, which marks the first row.
    const QModelIndex above = index.sibling(index.row() - 1, index.column());
    return (above.isValid() ? earningTime(above) : QDateTime::fromSecsSinceEpoch(0).toLocalTime()).date().year();
}

// Looks only at the row directly above: 2024 below 2025 starts a year, 2024 below 2024 does not. A
// first row does so too, unless it falls in the year of time 0, as an undated one would.
bool startsYear(const QModelIndex& index)
{
    return index.isValid() && earningTime(index).date().year() != previousYear(index);
}

QLocale interfaceLocale()
{
    const Factory* factory = Factory::instance();
    // Falls back to the default locale while there is no factory.
    return factory ? factory->locale() : QLocale();
}

// Left of a text of `width` centred between two x positions.
qreal centredBetween(qreal left, qreal right, qreal width)
{
    // Between 100 and 200 a text 40 wide starts at 130. One wider than the gap sticks out equally
    // on both sides.
    return left + ((right - left) - width) / 2;
}

} // namespace

EarningsHistoryDelegate::EarningsHistoryDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    setObjectName(QStringLiteral("EarningsHistoryDelegate"));
}

void EarningsHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const HistoryPictures& p = historyPictures();
    const bool rightToLeft = QApplication::layoutDirection() == Qt::RightToLeft;
    const QRectF row(option.rect);
    // Counted from the bottom, so a year heading on top does not move the columns: a row from 0 to
    // 50 has its middle at 37.
    const qreal middle = row.bottom() - bandHeight / 2.0;
    painter->save();

    const QPixmap flag = index.data(Qt::DecorationRole).value<QPixmap>();
    // A missing flag gives a rectangle without width that still sits at the margin, so the date
    // has an edge to be centred from.
    QRectF flagRect(QPointF(), QSizeF(flag.size()) / flag.devicePixelRatio());
    if (rightToLeft)
        flagRect.moveRight(row.right() - unit);
    else
        flagRect.moveLeft(row.left() + unit);
    flagRect.moveTop(middle - flagRect.height() / 2);
    if (!flag.isNull())
        painter->drawPixmap(flagRect, flag, QRectF(flag.rect()));

    bool typed = false;
    const int source = index.data(EarningsHistoryModel::TypeRole).toInt(&typed);
    const QRectF iconRect(row.center().x() - iconSize.width() / 2.0, middle - iconSize.height() / 2.0,
                          iconSize.width(), iconSize.height());
    // A row without a usable type counts as unknown, which is not in the table and so gets the
    // fallback.
    const QIcon sourceIcon = p.sourceIcon(typed ? source : Item::UNKNOWN);
    if (!sourceIcon.isNull()) {
        const QPixmap picture = sourceIcon.pixmap(iconSize, QIcon::Normal, QIcon::Off);
        painter->drawPixmap(iconRect, picture, QRectF(picture.rect()));
    }

    const QDateTime time = earningTime(index);
    // The month follows the interface language, while the clock time is formatted with the
    // system's locale, as in "MAR 05 14:30".
    const QString when = QStringLiteral("%1 %2").arg(
        interfaceLocale().toString(time.date(), QStringLiteral("MMM dd")).toUpper(),
        QLocale::system().toString(time.time(), QStringLiteral("HH:mm")));
    const QFont normal = Fonts::normal10();
    const QFontMetricsF normalMetrics(normal);
    const QRectF whenTight = normalMetrics.tightBoundingRect(when);
    // Centres the ink of the date on the band; level and amount share this baseline.
    const qreal baseline = middle + whenTight.height() / 2;
    const qreal whenX = rightToLeft ? centredBetween(iconRect.right(), flagRect.left(), whenTight.width())
                                    : centredBetween(flagRect.right(), iconRect.left(), whenTight.width());
    painter->setPen(p.text);
    painter->setFont(normal);
    // A row without a date gets no made-up 1970.
    const bool dated = index.data(EarningsHistoryModel::EarningDateRole).isValid();
    if (dated)
        painter->drawText(QPointF(whenX, baseline), when);

    // The year is centred in the space above the band. The normal font must be set again
    // afterwards, because the level is drawn with whatever font is current.
    if (dated && startsYear(index)) {
        painter->setFont(Fonts::bold10());
        painter->drawText(row.adjusted(0, 0, 0, -bandHeight), Qt::AlignCenter,
                          QString::number(time.date().year()));
        painter->setFont(normal);
    }

    QRectF coinRect{QPointF(), QSizeF(historyCoinSize)};
    // In a row 400 wide the coin starts at 300, or at 100 in right-to-left.
    coinRect.moveLeft((rightToLeft ? 0.25 : 0.75) * row.width());
    coinRect.moveTop(middle - historyCoinSize.height() / 2.0);
    painter->drawPixmap(coinRect, p.coin, QRectF(p.coin.rect()));

    const int level = index.data(EarningsHistoryModel::LevelRole).toInt();
    // A positive level is shown as a number. Otherwise a bit in the source decides between the two
    // labels; a row without a type has source 0 and gets the range.
    const QString levelText = level > 0 ? QString::number(level)
                              : (source & Item::SELF_LEVEL) ? tr("SELF")
                                                            : tr("1-8");
    const qreal levelWidth = normalMetrics.tightBoundingRect(levelText).width();
    const qreal levelX = rightToLeft ? centredBetween(coinRect.right(), iconRect.left(), levelWidth)
                                     : centredBetween(iconRect.right(), coinRect.left(), levelWidth);
    painter->drawText(QPointF(levelX, baseline), levelText);

    bool numeric = false;
    const double amount = index.data(EarningsHistoryModel::AmountRole).toDouble(&numeric);
    // An amount that is no number is left out, though its coin stays.
    if (numeric) {
        const QPair<QString, QString> parts = Util::splitAmount(amount, 4, 2, QChar());
        QFont first = Fonts::bold10();
        first.setWeight(QFont::DemiBold);
        // With the coin from 300 to 312 the amount starts at 328; mirrored, it starts at the left
        // margin.
        const qreal amountX = rightToLeft ? unit : coinRect.right() + unit;
        painter->setPen(p.amount);
        painter->setFont(first);
        painter->drawText(QPointF(amountX, baseline), parts.first);
        const qreal firstWidth = QFontMetricsF(first).tightBoundingRect(parts.first).width();
        painter->setFont(Fonts::normal8());
        painter->drawText(QPointF(amountX + firstWidth + 1, baseline), parts.second);
    }
    painter->restore();
}

QSize EarningsHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only the width of the base class's hint survives.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(bandHeight);
    // Room for the year's line and 8 more. The height depends on the row above, so it can change
    // when rows are inserted, and a view using this delegate must not assume uniform item sizes.
    if (startsYear(index))
        size.rheight() += QFontMetrics(Fonts::bold10()).height() + 8;
    return size;
}

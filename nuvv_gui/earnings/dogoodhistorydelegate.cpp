/*
 * Draws each row as a card in layers: the background with its date square, the amount beside a
 * coin, an arrow for an increase, then day and month. paint() reads all values from model roles
 * and skips what it cannot show: a row without an id stays blank, and an amount that is no number
 * leaves only the coin. The card is rendered anew on each paint, while the icons and colours are
 * shared by all rows. cardPixmap() works in device pixels and paint() in layout units, so both
 * must place the date square by the same rule.
 */
#include "earnings/dogoodhistorydelegate.h"

#include "models/dogoodhistorymodel.h"
#include "util/fonts.h"
#include "util/formatting.h"

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace {

// The status that allows the green arrow; paint() also wants an amount other than zero.
constexpr int statusIncreased = 2;
constexpr qreal cardInset = 8;
constexpr qreal cardRadius = 6;
const QSize coinSize(16, 16);
const QSize arrowSize(13, 11);

// Holds pixmaps, so it can only be built once the application object exists.
struct Pictures
{
    Pictures()
        : coin(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/coin_black_14x14.svg"))
                   .pixmap(coinSize, QIcon::Normal, QIcon::Off))
        , arrow(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/do_good_green_arrow_13x11.svg"))
                    .pixmap(arrowSize, QIcon::Normal, QIcon::Off))
    {
    }
    QPixmap coin;
    QPixmap arrow;
    const QColor border{"#e0e0e0"};
    const QColor background{"#f6f7fa"};
    const QColor dateText{Qt::white};
    const QColor dateSquare{"#00afc5"};
    const QColor dateLine{"#33bfd0"};
};

// Built on the first call, not at program start, when there would be no application object for the
// pixmaps yet.
const Pictures& pictures()
{
    static const Pictures shared;
    return shared;
}

// The card's background, date square and border, drawn at the device's resolution.
QPixmap cardPixmap(const QSizeF& size, qreal ratio)
{
    const Pictures& p = pictures();
    // In device pixels: a card of 155 by 45 at ratio 2 becomes 310 by 90.
    QPixmap card(qRound(size.width() * ratio), qRound(size.height() * ratio));
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(card.rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.background);
    painter.drawRoundedRect(whole, cardRadius, cardRadius);

    QRectF square = whole;
    // As wide as the card is high, at the right end: 310 by 90 gives a square from 220 to 310.
    // Rounding down starts it on a whole pixel.
    square.setLeft(whole.left() + std::floor(whole.width() - whole.height()));
    // This mode paints only where the background already is, so the square takes on the card's
    // rounded corners. The normal mode must be back before the line and border are drawn.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(square, p.dateSquare);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    QRectF line(0, 0, square.width(), 2 * ratio);
    line.moveCenter(square.center());
    painter.fillRect(line, p.dateLine);

    // The border comes last so that the square does not cover it.
    painter.setPen(QPen(p.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(whole, cardRadius, cardRadius);
    painter.end();
    // Set only after painting: with the ratio set earlier, the painter would scale all the
    // coordinates above a second time.
    card.setDevicePixelRatio(ratio);
    return card;
}

} // namespace

DoGoodHistoryDelegate::DoGoodHistoryDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    setObjectName(QStringLiteral("DoGoodHistoryDelegate"));
}

void DoGoodHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    // The row keeps its place in the list but shows nothing.
    if (index.data(DoGoodHistoryModel::IdRole).toString().isEmpty())
        return;
    const Pictures& p = pictures();
    const QRectF card = QRectF(option.rect).adjusted(cardInset, 0, -cardInset, 0);
    // The ratio the coin was rendered at also serves for the card.
    const QPixmap background = cardPixmap(card.size(), p.coin.devicePixelRatio());
    painter->drawPixmap(card, background, QRectF(background.rect()));

    painter->save();
    bool numeric = false;
    const double amount = index.data(DoGoodHistoryModel::AmountRole).toDouble(&numeric);
    // An amount that is no number is left out rather than shown as a made-up 0.
    const QPair<QString, QString> parts =
        numeric ? Util::splitAmount(amount, 4, 2, QChar()) : QPair<QString, QString>();
    QFont firstFont = Fonts::normal14();
    firstFont.setWeight(QFont::DemiBold);
    const QFont secondFont = Fonts::normal11();
    const QRectF firstTight = QFontMetricsF(firstFont).tightBoundingRect(parts.first);
    const qreal secondWidth = QFontMetricsF(secondFont).horizontalAdvance(parts.second);

    const qreal middle = card.center().y();
    const QRectF coin(card.left() + cardInset, middle - coinSize.height() / 2.0, coinSize.width(),
                      coinSize.height());
    // Centres the digits by their ink, not by the font's line height: ink 10 high around a middle
    // of 22.5 puts the baseline at 27.5.
    const QPointF baseline(coin.right() + 2, middle + firstTight.height() / 2);
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    painter->setFont(firstFont);
    painter->drawText(baseline, parts.first);
    painter->setFont(secondFont);
    painter->drawText(QPointF(baseline.x() + firstTight.width() + 2, baseline.y()), parts.second);
    painter->drawPixmap(coin, p.coin, QRectF(p.coin.rect()));

    bool hasStatus = false;
    const int status = index.data(DoGoodHistoryModel::StatusRole).toInt(&hasStatus);
    // The tolerance treats an amount of practically zero as zero, which gets no arrow whatever its
    // status.
    if (numeric && hasStatus && status == statusIncreased && std::abs(amount) > 1e-12) {
        // The 6 is three gaps of 2: before the first part, between the parts and before the arrow,
        // whose foot stands on the baseline.
        const QRectF arrow(coin.right() + firstTight.width() + secondWidth + 6, baseline.y() - arrowSize.height(),
                           arrowSize.width(), arrowSize.height());
        painter->drawPixmap(arrow, p.arrow, QRectF(p.arrow.rect()));
    }

    // Taken in UTC, so the day shown does not depend on the viewer's time zone.
    const QDate date = QDateTime::fromMSecsSinceEpoch(index.data(DoGoodHistoryModel::TimeRole).toLongLong(), Qt::UTC)
                           .date();
    if (date.isValid()) {
        QRectF day = card;
        day.setLeft(card.left() + card.width() - card.height());
        day.setBottom(card.bottom() - (card.height() + 2) / 2);
        painter->setPen(p.dateText);
        painter->setFont(Fonts::normal10());
        painter->drawText(day, Qt::AlignCenter, QStringLiteral("%1").arg(date.day()));
        painter->setFont(Fonts::normal9());
        painter->drawText(day.translated(0, day.height() + 1), Qt::AlignCenter,
                          QLocale().monthName(date.month(), QLocale::ShortFormat).toUpper());
    }
    painter->restore();
}

QSize DoGoodHistoryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Less the insets this is a card of 155 by 45. The view takes its own size hint from here.
    return {171, 45};
}

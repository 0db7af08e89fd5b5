/*
 * Measures and paints participant chips from the model's roles. sizeHint reserves width for the
 * avatar, a bounded name and fixed padding; paint then places the avatar from the left and the
 * arrow from the right, and gives the name what remains between them. The two share the inset and
 * gap constants, so a change to those must suit both.
 */
#include "participantsviewitemdelegate.h"

#include "models/abstractconversationmodel.h"
#include "models/participantsmodel.h"
#include "util/textsanitizing.h"
#include "widgets/applicationstyle.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const QColor ownerOutline("#FFC44C");
const QSize arrowSize(8, 5);
constexpr int chipInset = 2;
constexpr int edgeGap = 5;
constexpr int nameGap = 2;

QString arrowIcon()
{
    // With another application style the cast gives null and the ordinary arrow is used.
    auto* appStyle = qobject_cast<ApplicationStyle*>(QApplication::style());
    return appStyle && appStyle->colorScheme() == ApplicationStyle::Misty
               ? QStringLiteral(":/nuvv_widgets/resources/drop_down_arrow_black.svg")
               : QStringLiteral(":/nuvv_widgets/resources/drop_down_arrow.svg");
}

int avatarWidth(const QModelIndex& index)
{
    // A missing or negative width counts as 0.
    return qMax(0, qRound(index.data(ParticipantsModel::AvatarWidthRole).toDouble()));
}

QSizeF avatarSizeOf(const QPixmap& avatar)
{
    // Converts device pixels to logical ones: a 48 pixel picture with ratio 2 measures 24.
    return avatar.isNull() ? QSizeF() : QSizeF(avatar.size()) / avatar.devicePixelRatio();
}

} // namespace

ParticipantsViewItemDelegate::ParticipantsViewItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize ParticipantsViewItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    // A text width of 200 is cut to 150, and one of 4 is raised to 10.
    const int nameWidth = qBound(10, base.width(), maximumNameWidth);
    // The chip is as high as the text needs and never lower than the whole avatar inside its outline.
    const qreal avatarHeight = avatarSizeOf(index.data(AbstractConversationModel::AvatarRole).value<QPixmap>()).height();
    // With a 24 high avatar and a base height of 16 this is the larger of 26 and 32, so 32.
    const int height = qMax(base.height() + 10, qCeil(avatarHeight) + 2 * (chipInset + nameGap));
    return QSize(nameWidth + avatarWidth(index) + chipPadding, height);
}

void ParticipantsViewItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter->setClipRect(option.rect);

    // The inset on each side keeps the outline inside the clip and leaves a gap between
    // neighbouring chips.
    const QRectF chip = QRectF(option.rect).adjusted(chipInset, chipInset, -chipInset, -chipInset);
    const QColor fill = option.palette.color(QPalette::Highlight);
    const bool owner = index.data(ParticipantsModel::OwnerRole).toBool();
    painter->setPen(owner ? ownerOutline : fill.darker(150));
    painter->setBrush(fill);
    painter->drawRoundedRect(chip, 5, 5);

    const QPixmap avatar = index.data(AbstractConversationModel::AvatarRole).value<QPixmap>();
    QSizeF avatarSize = avatarSizeOf(avatar);
    // With no picture the role's width is still kept free, so the name starts where sizeHint
    // reserved room for it.
    if (avatarSize.isEmpty())
        avatarSize = QSizeF(avatarWidth(index), 0);
    const QRectF avatarRect(chip.left() + edgeGap, chip.center().y() - avatarSize.height() / 2, avatarSize.width(),
                            avatarSize.height());
    if (!avatar.isNull())
        painter->drawPixmap(avatarRect, avatar, QRectF(avatar.rect()));

    const QRectF arrowRect(chip.right() - edgeGap - arrowSize.width(), chip.center().y() - arrowSize.height() / 2.0,
                           arrowSize.width(), arrowSize.height());
    QIcon(arrowIcon()).paint(painter, arrowRect.toRect());

    // In a very narrow cell the avatar and arrow may leave no room; the width then stops at 0
    // instead of going negative.
    const QRectF nameRect(avatarRect.right() + nameGap, chip.top(),
                          qMax<qreal>(0, arrowRect.left() - nameGap - avatarRect.right() - nameGap), chip.height());
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QString name = Util::isolatedName(index.data(AbstractConversationModel::NameRole).toString());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(name, Qt::ElideRight, int(nameRect.width())));
    painter->restore();
}

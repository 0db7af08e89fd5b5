/*
 * Builds the layers of an avatar picture and merges them into one pixmap. setPresence() and
 * setCountBadge() both write `badge` and `badgeMask`, so the later call that yields a drawing
 * wins. compose() then works out a placement and paints the picture through its mask, the letters
 * over it and the badge last, because the badge mask erases a ring from what is already painted.
 * place() uses the same placement calculation, so the rectangles reported for a cached picture
 * match those of a freshly drawn one.
 */
#include "avatar/avatarlayers.h"

#include "avatar/avatardescriptor.h"
#include "avatar/avatarresources.h"
#include "avatar/badgepainter.h"
#include "util/fontfitting.h"

#include <QMap>
#include <QPainter>

#include <cmath>

namespace {

// Added on each side of a badge to size its mask: a 12 x 12 badge gets a 16 x 16 mask, and the
// difference becomes the transparent ring.
constexpr int kRingWidth = 2;

QSizeF logicalSize(const QPixmap& pixmap)
{
    return QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
}

QRectF centredOn(const QSizeF& size, const QRectF& target)
{
    QRectF rect(QPointF(), size);
    rect.moveCenter(target.center());
    return rect;
}

// Logical rectangle holding the larger width and height of an image and its mask.
QSizeF unitedSize(const QPixmap& image, const QPixmap& mask)
{
    // Widths and heights are device pixels here. A null pixmap has size 0 and ratio 1.0, so the
    // other one decides: a 24 pixel image at ratio 2 without a mask gives 12 logical pixels.
    const qreal ratio = qMax(image.devicePixelRatio(), mask.devicePixelRatio());
    return QSizeF(qMax(image.width(), mask.width()), qMax(image.height(), mask.height())) / ratio;
}

QString stateName(int state)
{
    switch (state) {
    case AvatarDescriptor::Offline:
        return QStringLiteral("offline");
    case AvatarDescriptor::CallForwarding:
        return QStringLiteral("call_forwarding");
    case AvatarDescriptor::Away:
        return QStringLiteral("away");
    case AvatarDescriptor::Busy:
        return QStringLiteral("busy");
    case AvatarDescriptor::Online:
        return QStringLiteral("online");
    case AvatarDescriptor::Blocked:
        return QStringLiteral("blocked");
    case AvatarDescriptor::Pending:
        return QStringLiteral("pending");
    // Upgrade also ends here; setPresence() handles it before asking for a state name because it
    // has a mask of its own.
    default:
        return QString();
    }
}

QIcon presenceDrawing(const QString& name, const QString& sizeSuffix)
{
    return AvatarResources::icon(QStringLiteral("presences"), name + sizeSuffix);
}

// Badge icon of a state for a contact on a desktop (and, when asked, also on a mobile
// device); null for a state without one.
QIcon stateDrawing(int state, bool desktopAndMobile, const QString& sizeSuffix)
{
    QString name = stateName(state);
    if (name.isEmpty())
        return QIcon();
    // Other states keep their single-device drawing even when both devices are asked for; it is
    // then centred in the wider box.
    const bool hasMobileVariant =
        state == AvatarDescriptor::Away || state == AvatarDescriptor::Busy || state == AvatarDescriptor::Online;
    if (desktopAndMobile && hasMobileVariant)
        name += QStringLiteral("_desktop_mobile");
    return presenceDrawing(name, sizeSuffix);
}

} // namespace

void AvatarLayers::setPresence(int state, int badgeSize, int flags)
{
    // Height 7 has its own set of drawings; any other height scales the 12 pixel set.
    const bool small = badgeSize == 7;
    const QString suffix = small ? QStringLiteral("_7px.svg") : QStringLiteral("_12px.svg");
    const int bothFlags = AvatarDescriptor::Desktop | AvatarDescriptor::Mobile;

    QIcon icon;
    QIcon mask;
    QSize size(badgeSize, badgeSize);
    if (state == AvatarDescriptor::Upgrade) {
        icon = presenceDrawing(QStringLiteral("upgrade"), suffix);
        mask = presenceDrawing(QStringLiteral("mask_upgrade"), suffix);
    } else if ((flags & bothFlags) == bothFlags) {
        // Two devices need a box 5/3 as wide as high, rounded up: height 10 gives 17. Height 7
        // uses a fixed 13, where the formula would give 12.
        size.setWidth(small ? 13 : static_cast<int>(std::ceil(badgeSize * 1.6666666666666667)));
        icon = stateDrawing(state, true, suffix);
        mask = presenceDrawing(QStringLiteral("mask_desktop_mobile"), suffix);
    } else if (flags & AvatarDescriptor::Desktop) {
        icon = stateDrawing(state, false, suffix);
        mask = presenceDrawing(QStringLiteral("mask"), suffix);
    } else if (flags & AvatarDescriptor::Mobile) {
        // Two thirds of the height, rounded up: height 10 gives 7. The drawing does not depend on
        // the state here.
        size.setWidth(small ? 5 : static_cast<int>(std::ceil(badgeSize * 0.6666666666666666)));
        icon = presenceDrawing(QStringLiteral("online_mobile"), suffix);
        mask = presenceDrawing(QStringLiteral("mask_mobile"), suffix);
    }
    // Tested before either field is written, so a state without a drawing does not leave a mask
    // behind on its own.
    if (icon.isNull())
        return;
    badge = AvatarResources::render(icon, size);
    badgeMask = AvatarResources::render(mask, size + QSize(2 * kRingWidth, 2 * kRingWidth));
}

void AvatarLayers::setCountBadge(int count, int badgeSize)
{
    // A negative count is no participant count either.
    if (count <= 0)
        return;
    BadgePainter painter(badgeSize);
    painter.setMargins(QMargins(2, 2, 2, 2));
    painter.setBackgroundColor(QColor(0x74, 0xC3, 0x1A));
    painter.setTextColor(QColor(0xFF, 0xFF, 0xFF));
    painter.setCount(static_cast<quint64>(count));
    // size() has to be read after the margins and count are set, since it comes from the layout
    // those setters trigger.
    badge = painter.pixmap(painter.size());

    badgeMask = AvatarResources::transparentPixmap(painter.size() + QSize(2 * kRingWidth, 2 * kRingWidth));
    if (badgeMask.isNull())
        return;
    QPainter maskPainter(&badgeMask);
    maskPainter.setRenderHint(QPainter::Antialiasing);
    maskPainter.setPen(Qt::NoPen);
    maskPainter.setBrush(QColor(0xFF, 0xFF, 0xFF));
    const QRectF whole(QPointF(), logicalSize(badgeMask));
    // A radius of half the height gives the mask the same pill shape as the counter, 2 logical
    // pixels larger on each side.
    maskPainter.drawRoundedRect(whole, whole.height() / 2, whole.height() / 2);
}

namespace {

// Where compose() puts everything; empty `pixels` when nothing can be drawn.
struct Placement
{
    // Device pixels, whereas the two rectangles below are in logical coordinates.
    QSize pixels;
    qreal ratio = 1.0;
    QRectF picture;
    QRectF badge;
};

Placement placementOf(const AvatarLayers& layers)
{
    Placement placement;
    const QMarginsF& margins = layers.margins;
    // Margins are logical and have to be scaled before they are added to pixel sizes. An 80 pixel
    // picture at ratio 2 with margins of 3 left and right gives 80 + 12 = 92 pixels, or 46
    // logical, with the 40 wide picture starting at x = 3.
    placement.ratio = qMax(layers.picture.devicePixelRatio(), layers.pictureMask.devicePixelRatio());
    placement.pixels = QSize(
        qMax(layers.picture.width(), layers.pictureMask.width()) + qRound((margins.left() + margins.right()) * placement.ratio),
        qMax(layers.picture.height(), layers.pictureMask.height()) + qRound((margins.top() + margins.bottom()) * placement.ratio));
    const QRectF whole(QPointF(), QSizeF(placement.pixels) / placement.ratio);
    placement.picture = centredOn(logicalSize(layers.picture), whole);
    // The badge rectangle includes the ring, and it does not enlarge the canvas. It is aligned to
    // the canvas corner, not the picture's, so margins let the badge reach past the picture.
    placement.badge = QRectF(QPointF(), unitedSize(layers.badge, layers.badgeMask));
    placement.badge.moveBottomLeft(whole.bottomLeft());
    return placement;
}

} // namespace

void AvatarLayers::place(QRectF* badgeRect, QRectF* pictureRect) const
{
    const Placement placement = placementOf(*this);
    if (placement.pixels.isEmpty())
        return;
    if (pictureRect)
        *pictureRect = placement.picture;
    if (badgeRect && !badge.isNull())
        *badgeRect = placement.badge;
}

QPixmap AvatarLayers::compose(QRectF* badgeRect, QRectF* pictureRect) const
{
    const Placement placement = placementOf(*this);
    if (placement.pixels.isEmpty())
        return QPixmap();
    place(badgeRect, pictureRect);

    QPixmap result(placement.pixels);
    result.setDevicePixelRatio(placement.ratio);
    // A new pixmap has undefined contents, and the masking below relies on starting from full
    // transparency.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    drawMasked(&painter, picture, pictureMask, placement.picture);

    // With a mask but no picture the width is 0, which is no usable point size for the font.
    if (!text.isEmpty() && placement.picture.width() > 0) {
        // The largest square inside the disc.
        const qreal side = std::sqrt(placement.picture.width() * placement.picture.width() * 0.5);
        // A disc 40 wide gives a side of about 28.3, which serves both as the starting point size
        // and as the limit passed to the fitting.
        QFont font = painter.font();
        font.setPointSizeF(side);
        painter.setFont(Util::fitFontToSize(font, text, side, 1.0));
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(textColor);
        painter.drawText(placement.picture, Qt::AlignCenter, text);
    }

    // The test matters because drawMasked() with a null image would still erase the mask's shape
    // from the picture.
    if (!badge.isNull())
        drawMasked(&painter, badge, badgeMask, placement.badge);
    return result;
}

void AvatarLayers::drawMasked(QPainter* painter, const QPixmap& image, const QPixmap& mask, const QRectF& target)
{
    const QPainter::CompositionMode previousMode = painter->compositionMode();
    QPixmap layer = image;
    if (!mask.isNull()) {
        // The layer takes the size of the mask, not of the image, so that a smaller image keeps
        // its place in the middle when the mask is applied.
        layer = QPixmap(mask.size());
        layer.setDevicePixelRatio(mask.devicePixelRatio());
        layer.fill(Qt::transparent);
        const QRectF maskArea(QPointF(), logicalSize(mask));
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!image.isNull())
            layerPainter.drawPixmap(centredOn(logicalSize(image), maskArea), image, QRectF(image.rect()));
        // DestinationIn multiplies what the layer holds by the mask's alpha, so soft mask edges
        // give soft image edges.
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layerPainter.drawPixmap(maskArea, mask, QRectF(mask.rect()));
        layerPainter.end();

        // DestinationOut clears the target under the whole mask. The image painted afterwards
        // covers only its own part of that area, and for a badge the uncovered rest is the ring.
        painter->setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter->drawPixmap(centredOn(maskArea.size(), target), mask, QRectF(mask.rect()));
    }
    if (!layer.isNull()) {
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->drawPixmap(centredOn(logicalSize(layer), target), layer, QRectF(layer.rect()));
    }
    // compose() goes on drawing text with the same painter, which needs the mode it had before.
    painter->setCompositionMode(previousMode);
}

/*
 * Draws a presence badge on its own and a tray icon, both chosen by an AvatarDescriptor.
 * PresenceIcon() lets AvatarLayers build the badge and its mask, merges them unless the descriptor
 * asks for the bare badge, and keeps the result in QPixmapCache. TrayPresenceIcon() renders its
 * drawing directly and does not use that cache.
 */
#include "avatar/avatardescriptor.h"

#include "avatar/avatarlayers.h"
#include "avatar/avatarresources.h"

#include <QPainter>
#include <QPixmapCache>
#include <QStringList>

namespace {

QString trayFileName(int state)
{
    switch (state) {
    case AvatarDescriptor::Away:
        return QStringLiteral("away_win.svg");
    case AvatarDescriptor::Busy:
        return QStringLiteral("busy_win.svg");
    case AvatarDescriptor::Online:
        return QStringLiteral("online_win.svg");
    // Every state not listed above, NoPresence included, shows the offline drawing.
    default:
        return QStringLiteral("offline_win.svg");
    }
}

} // namespace

QPixmap PresenceIcon(const AvatarDescriptor& descriptor)
{
    AvatarLayers layers;
    layers.setPresence(descriptor.presenceState, descriptor.badgeSize, descriptor.presenceFlags);
    if (!descriptor.composite)
        return layers.badge;

    // The badge's device pixel size is part of the key, so another pixel ratio gets another entry.
    // Online on a desktop at height 12 and ratio 2 gives "presence_composite_24_24_12_5_1_1".
    const QString key = QStringLiteral("presence_composite_") +
                        QStringList{QString::number(layers.badge.width()), QString::number(layers.badge.height()),
                                    QString::number(descriptor.badgeSize), QString::number(descriptor.presenceState),
                                    QStringLiteral("1"), QString::number(descriptor.presenceFlags)}
                            .join(QLatin1Char('_'));
    QPixmap result;
    if (QPixmapCache::find(key, &result))
        return result;

    const QSize pixels(qMax(layers.badge.width(), layers.badgeMask.width()),
                       qMax(layers.badge.height(), layers.badgeMask.height()));
    // A state without a drawing ends here and puts nothing in the cache.
    if (pixels.isEmpty())
        return QPixmap();
    const qreal ratio = qMax(layers.badge.devicePixelRatio(), layers.badgeMask.devicePixelRatio());
    result = QPixmap(pixels);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the pixmap is changed and cached below.
        QPainter painter(&result);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        AvatarLayers::drawMasked(&painter, layers.badge, layers.badgeMask, QRectF(QPointF(), QSizeF(pixels) / ratio));
    }
    result.setDevicePixelRatio(AvatarResources::applicationRatio());
    QPixmapCache::insert(key, result);
    return result;
}

QPixmap TrayPresenceIcon(const AvatarDescriptor& descriptor)
{
    // The size is logical: the render takes the pixel ratio into account.
    const int size = descriptor.badgeSize;
    const QIcon icon = AvatarResources::icon(QStringLiteral("tray"), trayFileName(descriptor.presenceState));
    return AvatarResources::render(icon, QSize(size, size));
}

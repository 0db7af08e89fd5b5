#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSizeF>
#include <QString>

// The drawings of the avatar composer and the pixmaps it paints on. GUI thread only.
namespace AvatarResources {

// Pixel ratio of the pictures made here: the application's.
qreal applicationRatio();

// A transparent pixmap of a logical size at the application's ratio (each side rounded
// to whole device pixels); null when that leaves no pixel.
QPixmap transparentPixmap(const QSizeF& size);

// The icon drawn into a transparent pixmap of a logical size, centred, keeping its
// aspect ratio; null for a null icon or an empty size.
QPixmap render(const QIcon& icon, const QSize& size);

// A drawing by folder ("avatar", "presences", "tray") and file name, loaded on first
// use; a null icon when the file does not exist.
QIcon icon(const QString& folder, const QString& fileName);

} // namespace AvatarResources

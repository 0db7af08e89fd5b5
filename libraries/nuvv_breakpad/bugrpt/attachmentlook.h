#pragma once

#include <QMargins>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>

// Sizes, accepted suffixes and the placeholder picture shared by the attachment list's
// classes; each is made once per process.
namespace AttachmentLook {

// Thumbnails and the placeholder, in logical pixels.
QSize thumbnailSize();
QSize removeButtonSize();
// Half the remove button left, top and right, so the button centred on the thumbnail's
// corner stays inside the tile.
QMargins itemMargins();
// The suffixes that drops and the file dialog accept.
const QSet<QString>& suffixes();
// The cloud on a transparent thumbnail-sized canvas, at the application's pixel ratio.
const QPixmap& placeholder();
// The suffixes as the file dialog's name filter ("*.png *.jpg ...").
const QString& nameFilter();

} // namespace AttachmentLook

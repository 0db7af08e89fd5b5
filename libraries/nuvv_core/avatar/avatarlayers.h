#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// The layers of one composed picture: the base picture clipped by its mask, letters on
// it, and a badge at the lower-left corner that its larger mask cuts a transparent ring
// around. Any pixmap may be null. GUI thread only.
struct AvatarLayers
{
    QPixmap picture;
    QPixmap pictureMask;
    QPixmap badge;
    QPixmap badgeMask;
    QString text;
    QColor textColor;
    QMarginsF margins;

    // The presence badge of a badge state, height and presence flags, with its mask;
    // both stay null when the state has no drawing for these flags.
    void setPresence(int state, int badgeSize, int flags);
    // The green participant counter of a group picture; none for a count of 0.
    void setCountBadge(int count, int badgeSize);

    // The picture centred inside the margins with the badge at the lower-left corner;
    // see AvatarDescriptor::pixmap for the rectangles.
    QPixmap compose(QRectF* badgeRect, QRectF* pictureRect) const;
    // The rectangles compose() gives, without drawing (for a picture taken from the cache).
    void place(QRectF* badgeRect, QRectF* pictureRect) const;

    // Draws `image` centred on `target`, keeping it only where `mask` is opaque, after
    // erasing what lies under the mask. Without a mask the image is drawn as it is.
    static void drawMasked(QPainter* painter, const QPixmap& image, const QPixmap& mask, const QRectF& target);
};

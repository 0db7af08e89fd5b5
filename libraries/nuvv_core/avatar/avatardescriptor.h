#pragma once

#include <QMarginsF>
#include <QPixmap>
#include <QString>

class QRectF;

// What one picture of a person or conversation is made of: a picture file, initials on
// a coloured disc, the group icon with its participant count or a standard icon, with
// the presence badge put on it and free margins around it. pixmap() composes it and
// keeps the result in the process-wide pixmap cache. GUI thread only.
class AvatarDescriptor
{
public:
    enum Kind {
        None = 0,
        Picture = 1,
        Initials = 2,
        Group = 3,
        Standard = 4,
    };

    // Background colours of the Initials kind.
    enum Colour {
        Pink = 1,
        Blue = 2,
        Gray = 3,
    };

    enum StandardType {
        Phone = 1,
        Favorites = 2,
    };

    // Badge states of `presenceState`.
    enum PresenceState {
        NoPresence = 0,
        Offline = 1,
        CallForwarding = 2,
        Away = 3,
        Busy = 4,
        Online = 5,
        Blocked = 6,
        Pending = 7,
        Upgrade = 8,
    };

    // Bits of `presenceFlags`; without either no presence badge is drawn.
    enum PresenceFlag {
        Desktop = 1,
        Mobile = 2,
    };

    AvatarDescriptor();
    explicit AvatarDescriptor(const QString& path);
    AvatarDescriptor(const QString& firstName, const QString& lastName, int colour);
    explicit AvatarDescriptor(int count);
    explicit AvatarDescriptor(StandardType type);

    // The picture as a square of `size` logical pixels inside the margins, at the
    // application's pixel ratio; null for the kind None. The rectangles, in logical
    // coordinates of the result, receive where the badge and the picture were drawn;
    // the badge rectangle is left as it was when no badge is drawn.
    QPixmap pixmap(int size, QRectF* badgeRect = nullptr, QRectF* pictureRect = nullptr) const;

    // The badge state of an engine presence number.
    static int normalizedPresence(int presence);

    QMarginsF margins;
    // Picture
    QString path;
    // Initials
    QString firstName;
    QString lastName;
    int colour = 0;
    // Group: participants
    int count = 0;
    // Standard
    int type = 0;

    int kind = None;
    int presenceState = NoPresence;
    // Height of the presence badge or, for Group, of the count badge.
    int badgeSize = 0;
    int presenceFlags = 0;
    // False: the base picture alone, without badge, letters or clipping.
    bool composite = true;

private:
    QPixmap picturePixmap(const QSize& size, QRectF* badgeRect, QRectF* pictureRect) const;
    QPixmap initialsPixmap(const QSize& size, QRectF* badgeRect, QRectF* pictureRect) const;
    QPixmap groupPixmap(const QSize& size, QRectF* badgeRect, QRectF* pictureRect) const;
    QPixmap standardPixmap(const QSize& size, QRectF* badgeRect, QRectF* pictureRect) const;
};

// The presence badge of a descriptor alone, inside its transparent ring.
QPixmap PresenceIcon(const AvatarDescriptor& descriptor);
// The tray icon of the descriptor's presence state.
QPixmap TrayPresenceIcon(const AvatarDescriptor& descriptor);

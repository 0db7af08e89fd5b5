#pragma once

#include "backend/account.h"
#include "backend/avatar.h"
#include "talk/statusset.h"

#include <QMarginsF>
#include <QPixmap>
#include <QString>

class QRectF;

// Who a picture of a person shows, how large, and which presence it carries.
struct AvatarPixmapOptions
{
    explicit AvatarPixmapOptions(int size);

    talk::StatusSet presence;
    Backend::Account account;
    // Its path names the stored picture file.
    Backend::Avatar avatar;
    // Source of the initials when the account has no names.
    QString displayName;
    // Free space around the picture, logical pixels.
    QMarginsF margins{10.0, 0.0, 0.0, 0.0};
    // Side of the square picture, logical pixels.
    int size;
    // 7 selects the small presence drawings, any other value the large ones.
    int badgeSize = 12;
    bool isPending = false;
    bool isBlocked = false;
    bool isPresenceHidden = false;
    bool isPhoneNumber = false;
    // Without a stored picture, the generic person picture in place of the initials.
    bool isGenericPicture = false;
};

// The picture of a person: the stored picture file, else the telephone icon for a
// telephone number, else the generic person picture when asked for, else initials on a
// disc coloured by gender, with the presence badge. The rectangles receive, in logical coordinates of the result, where the badge
// (when one is drawn) and the picture are. GUI thread only.
QPixmap makeAvatarPixmap(const AvatarPixmapOptions& options, QRectF* presenceRect = nullptr,
                         QRectF* pictureRect = nullptr);
// The presence badge of the options alone, whether or not the presence is hidden.
QPixmap makePresencePixmap(const AvatarPixmapOptions& options);
// The picture of a group conversation without one of its own: the group icon with the
// participant count.
QPixmap makeDefaultAvatarPixmap(int participantCount);

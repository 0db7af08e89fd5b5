/*
 * Draws the pictures of people and groups by choosing and filling an AvatarDescriptor, which does
 * the rendering. makeAvatarPixmap picks the kind of picture, and applyPresence translates
 * blocking, pending state and presence into the badge, both for whole pictures and for the badge
 * alone. Nothing is kept between calls, so a caller who wants another look passes other options.
 */
#include "models/avatarpixmap.h"

#include "avatar/avatardescriptor.h"

#include <QFileInfo>
#include <QRectF>
#include <QStringList>

namespace {

int genderColour(const Backend::Account& account)
{
    if (!account.isValid())
        return AvatarDescriptor::Gray;
    switch (account.gender()) {
    case Backend::Account::Gender::FEMALE:
        return AvatarDescriptor::Pink;
    case Backend::Account::Gender::MALE:
        return AvatarDescriptor::Blue;
    default:
        return AvatarDescriptor::Gray;
    }
}

// Badge state and flags, the first rule that matches winning.
void applyPresence(const AvatarPixmapOptions& options, AvatarDescriptor* descriptor)
{
    descriptor->badgeSize = options.badgeSize;
    const talk::StatusSet& presence = options.presence;
    if (options.isBlocked) {
        descriptor->presenceState = AvatarDescriptor::Blocked;
        descriptor->presenceFlags = AvatarDescriptor::Desktop;
    } else if (options.isPending) {
        descriptor->presenceState = AvatarDescriptor::Pending;
        descriptor->presenceFlags = AvatarDescriptor::Desktop;
    } else if ((presence.lastOnMobile().isValid() && !presence.hasDesktopResource()) || presence.isMobileOnly()) {
        // The reported status is not consulted in this branch: someone last seen on a mobile, with
        // no desktop resource, gets the online mobile badge even when the status says offline.
        descriptor->presenceState = AvatarDescriptor::Online;
        descriptor->presenceFlags = AvatarDescriptor::Mobile;
    } else {
        // Call forwarding replaces the badge only of someone offline, and the settings are read
        // only from a valid account.
        const talk::Status status = presence.status();
        descriptor->presenceState = status.isOffline() && options.account.isValid()
                && options.account.callForwardSettings().isActive()
                                        ? AvatarDescriptor::CallForwarding
                                        : AvatarDescriptor::normalizedPresence(status.presence());
        // A valid last mobile time implies a desktop resource here, since the branch above has
        // taken the other case; hence both flags.
        descriptor->presenceFlags = presence.lastOnMobile().isValid() || presence.hasMobileResource()
                                        ? AvatarDescriptor::Desktop | AvatarDescriptor::Mobile
                                        : AvatarDescriptor::Desktop;
    }
}

// Renders a person's descriptor with the presence of the options, or none when hidden.
QPixmap renderWithPresence(AvatarDescriptor descriptor, const AvatarPixmapOptions& options, QRectF* presenceRect,
                           QRectF* pictureRect)
{
    descriptor.margins = options.margins;
    // This path leaves the caller's rectangles untouched, so they need a sensible value
    // beforehand.
    if (options.isPresenceHidden)
        return descriptor.pixmap(options.size);
    applyPresence(options, &descriptor);
    return descriptor.pixmap(options.size, presenceRect, pictureRect);
}

// Display names are split at each single blank: adjacent or leading blanks give empty
// words, and an empty word has no letter.
AvatarDescriptor initialsDescriptor(const AvatarPixmapOptions& options)
{
    // Even an empty name splits into one empty word, so first() below is always valid. "Anna Maria
    // Berg" gives the initials of "Anna" and "Maria"; the third word is not used.
    const QStringList words = options.displayName.split(QLatin1Char(' '));
    // A record that is not valid has no fields to read.
    const bool known = options.account.isValid();
    // Each name falls back by itself: an account with only the first name "Eva" and the display
    // name "Anna Berg" yields "Eva" and "Berg".
    QString firstName = known ? options.account.firstName() : QString();
    if (firstName.isEmpty())
        firstName = words.first();
    QString lastName = known ? options.account.lastName() : QString();
    if (lastName.isEmpty() && words.size() >= 2)
        lastName = words.at(1);
    return AvatarDescriptor(firstName, lastName, genderColour(options.account));
}

} // namespace

AvatarPixmapOptions::AvatarPixmapOptions(int size)
    : size(size)
{
}

QPixmap makeAvatarPixmap(const AvatarPixmapOptions& options, QRectF* presenceRect, QRectF* pictureRect)
{
    const QString path = options.avatar.path();
    // A path whose file is gone, or that names a directory, falls through to the drawn pictures.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        return renderWithPresence(AvatarDescriptor(path), options, presenceRect, pictureRect);
    // Neither this picture nor the generic one carries a badge, and neither fills the rectangles.
    if (options.isPhoneNumber) {
        AvatarDescriptor phone(AvatarDescriptor::Phone);
        phone.margins = options.margins;
        return phone.pixmap(options.size);
    }
    if (options.isGenericPicture) {
        // The group drawing stands for anybody; without a count it has no badge.
        AvatarDescriptor person(0);
        person.margins = options.margins;
        return person.pixmap(options.size);
    }
    return renderWithPresence(initialsDescriptor(options), options, presenceRect, pictureRect);
}

QPixmap makePresencePixmap(const AvatarPixmapOptions& options)
{
    AvatarDescriptor descriptor;
    descriptor.margins = options.margins;
    applyPresence(options, &descriptor);
    return PresenceIcon(descriptor);
}

QPixmap makeDefaultAvatarPixmap(int participantCount)
{
    AvatarDescriptor group(participantCount);
    // The same margins as the default in AvatarPixmapOptions; changing one alone would shift group
    // pictures against those of people.
    group.margins = QMarginsF(10, 0, 0, 0);
    group.badgeSize = 16;
    return group.pixmap(32);
}

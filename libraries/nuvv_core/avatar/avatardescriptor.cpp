/*
 * Draws an avatar at a given size for one of four kinds: picture file, initials, group or standard
 * drawing. pixmap() picks the method by kind; that method obtains the plain base picture and
 * either returns it or has composeCached() lay it out with margins, badge or text. Finished
 * pictures go into the application-wide QPixmapCache under keys built from their inputs, so equal
 * descriptors share one drawing. The two optional rectangles are filled only on the composed path
 * and stay untouched when the base is returned.
 */
#include "avatar/avatardescriptor.h"

#include "avatar/avatarlayers.h"
#include "avatar/avatarresources.h"
#include "util/boundedimage.h"

#include <QFileInfo>
#include <QLocale>
#include <QPixmapCache>
#include <QRectF>
#include <QStringList>

#include <cmath>
#include <functional>

namespace {

// The shortest text that reads back as the same number, so margins that differ at all give
// different keys while 1.5 stays "1.5".
QString realText(qreal value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A cache key: the prefix and every input that changes the picture, joined by "_".
// Joined rather than formatted with arg(), so names holding "%1" stay as they are.
QString cacheKey(const QString& prefix, const QStringList& inputs)
{
    return prefix + QLatin1Char('_') + inputs.join(QLatin1Char('_'));
}

QStringList marginTexts(const QMarginsF& margins)
{
    return {realText(margins.left()), realText(margins.top()), realText(margins.right()), realText(margins.bottom())};
}

bool hasNoMargins(const QMarginsF& margins)
{
    // Each side is tested by its absolute value, so a negative margin counts as one and opposite
    // margins do not cancel out.
    constexpr qreal zero = 1e-12;
    return std::abs(margins.left()) <= zero && std::abs(margins.top()) <= zero &&
           std::abs(margins.right()) <= zero && std::abs(margins.bottom()) <= zero;
}

// The picture under `key`, composed from the layers and stored when the cache lacks it
// (a null picture only with `storeNull`). A cached picture fills the rectangles too.
QPixmap composeCached(const QString& key, bool storeNull, QRectF* badgeRect, QRectF* pictureRect,
                      const std::function<AvatarLayers()>& makeLayers)
{
    QPixmap result;
    if (QPixmapCache::find(key, &result)) {
        // The cache holds only the picture, so the layers are built again to work out the
        // rectangles, without composing. `makeLayers` runs only within this call, which lets the
        // callers capture their locals by reference; on a hit with no rectangles wanted it does
        // not run.
        if (badgeRect || pictureRect)
            makeLayers().place(badgeRect, pictureRect);
        return result;
    }
    result = makeLayers().compose(badgeRect, pictureRect);
    // Without `storeNull` an empty result is composed afresh on each call.
    if (storeNull || !result.isNull())
        QPixmapCache::insert(key, result);
    return result;
}

QIcon avatarDrawing(const QString& fileName)
{
    return AvatarResources::icon(QStringLiteral("avatar"), fileName);
}

QIcon colourDrawing(int colour)
{
    // An unlisted colour gives a null icon, while initialsColour() falls back to the gray text
    // colour.
    switch (colour) {
    case AvatarDescriptor::Pink:
        return avatarDrawing(QStringLiteral("pink.svg"));
    case AvatarDescriptor::Blue:
        return avatarDrawing(QStringLiteral("blue.svg"));
    case AvatarDescriptor::Gray:
        return avatarDrawing(QStringLiteral("gray.svg"));
    default:
        return QIcon();
    }
}

QColor initialsColour(int colour)
{
    switch (colour) {
    case AvatarDescriptor::Pink:
        return QColor(0xDF, 0x00, 0x75);
    case AvatarDescriptor::Blue:
        return QColor(0x70, 0xA6, 0xCC);
    default:
        return QColor(0x88, 0x99, 0xA6);
    }
}

QIcon standardDrawing(int type)
{
    // Types other than these two have no drawing of their own.
    switch (type) {
    case AvatarDescriptor::Phone:
        return avatarDrawing(QStringLiteral("phone.svg"));
    case AvatarDescriptor::Favorites:
        return avatarDrawing(QStringLiteral("favorites.svg"));
    default:
        return QIcon();
    }
}

// The first character of a name, a surrogate pair kept whole.
QString firstCharacter(const QString& name)
{
    if (name.isEmpty())
        return QString();
    // "Anna" gives "A"; a name beginning with an emoji outside the basic plane gives both of its
    // code units. The size test covers a high surrogate standing alone.
    return name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1);
}

// The presence badge of a descriptor, inside its margins.
AvatarLayers presenceLayers(const AvatarDescriptor& descriptor)
{
    // Leaves the picture and text for the caller to add.
    AvatarLayers layers;
    layers.setPresence(descriptor.presenceState, descriptor.badgeSize, descriptor.presenceFlags);
    layers.margins = descriptor.margins;
    return layers;
}

} // namespace

AvatarDescriptor::AvatarDescriptor() = default;

// Each constructor with arguments sets the kind along with the fields that kind draws from;
// pixmap() chooses by the kind alone.
AvatarDescriptor::AvatarDescriptor(const QString& path)
    : path(path)
    , kind(Picture)
{
}

AvatarDescriptor::AvatarDescriptor(const QString& firstName, const QString& lastName, int colour)
    : firstName(firstName)
    , lastName(lastName)
    , colour(colour)
    , kind(Initials)
{
}

AvatarDescriptor::AvatarDescriptor(int count)
    : count(count)
    , kind(Group)
{
}

AvatarDescriptor::AvatarDescriptor(StandardType type)
    : type(type)
    , kind(Standard)
{
}

QPixmap AvatarDescriptor::pixmap(int size, QRectF* badgeRect, QRectF* pictureRect) const
{
    // The size is in device-independent pixels. An unhandled kind yields a null pixmap.
    const QSize square(size, size);
    switch (kind) {
    case Picture:
        return picturePixmap(square, badgeRect, pictureRect);
    case Initials:
        return initialsPixmap(square, badgeRect, pictureRect);
    case Group:
        return groupPixmap(square, badgeRect, pictureRect);
    case Standard:
        return standardPixmap(square, badgeRect, pictureRect);
    default:
        return QPixmap();
    }
}

int AvatarDescriptor::normalizedPresence(int presence)
{
    // 2 and 3 fall together as Away, and values not listed, such as 1 or -1, become Offline.
    switch (presence) {
    case 5:
        return Online;
    case 4:
        return Busy;
    case 2:
    case 3:
        return Away;
    default:
        return Offline;
    }
}

QPixmap AvatarDescriptor::picturePixmap(const QSize& size, QRectF* badgeRect, QRectF* pictureRect) const
{
    const qreal ratio = AvatarResources::applicationRatio();
    // With a ratio of 1.5, a size of 40 needs 60 device pixels. The ratio is part of the key
    // below, so screens of different density do not share a scaled picture.
    const QSize pixels(qRound(size.width() * ratio), qRound(size.height() * ratio));
    // The file's path, time and length name its picture, so no draw decodes it to find its key.
    const QFileInfo file(path);
    const QString scaledKey = cacheKey(QStringLiteral("original_avatar"),
                                       {realText(size.width()), realText(size.height()), realText(ratio), path,
                                        QString::number(file.lastModified().toMSecsSinceEpoch()),
                                        QString::number(file.size())});
    QPixmap scaled;
    // `scaled` stays null when the size is empty, the file is missing or it cannot be decoded.
    // Only successes are cached, so a file that failed is tried again at the next draw.
    if (!pixels.isEmpty() && !QPixmapCache::find(scaledKey, &scaled) && file.isFile()) {
        // Read at the size drawn: a picture from outside may declare any size.
        const QImage image = BoundedImage::fromFile(path, pixels);
        if (!image.isNull()) {
            // The proportions are kept, so a 200x100 image in a 60x60 square becomes 60x30. The
            // ratio is set before storing, so that cached copies carry it too.
            scaled = QPixmap::fromImage(image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            scaled.setDevicePixelRatio(ratio);
            QPixmapCache::insert(scaledKey, scaled);
        }
    }
    if (!composite)
        return scaled;

    // The scaled picture's own cacheKey() stands in for path, file time and ratio: a changed file
    // is scaled anew, gets another number and so another composite. A null picture has cacheKey()
    // 0, so descriptors without a usable file share an entry when their other inputs agree.
    const QString key = cacheKey(QStringLiteral("composite_avatar"),
                                 QStringList{realText(size.width()), realText(size.height())} + marginTexts(margins) +
                                     QStringList{QString::number(scaled.cacheKey()), QString::number(presenceState),
                                                 QString::number(badgeSize), QString::number(presenceFlags)});
    // Unlike the other kinds, an empty result is stored as well.
    return composeCached(key, true, badgeRect, pictureRect, [&] {
        AvatarLayers layers = presenceLayers(*this);
        layers.picture = scaled;
        // Rendered inside the callback, so a cache hit that needs no rectangles skips it.
        layers.pictureMask = AvatarResources::render(avatarDrawing(QStringLiteral("mask.svg")), size);
        return layers;
    });
}

QPixmap AvatarDescriptor::initialsPixmap(const QSize& size, QRectF* badgeRect, QRectF* pictureRect) const
{
    const QPixmap base = AvatarResources::render(colourDrawing(colour), size);
    if (!composite)
        return base;

    // "Anna" and "Bell" give "AB"; an empty last name leaves "A", and two empty names leave just
    // the coloured drawing. The key holds the letters as typed, as upper case is applied only when
    // composing.
    const QString initials = firstCharacter(firstName) + firstCharacter(lastName);
    const QString key = cacheKey(QStringLiteral("default_avatar"),
                                 QStringList{realText(size.width()), realText(size.height())} + marginTexts(margins) +
                                     QStringList{initials, QString::number(presenceState), QString::number(badgeSize),
                                                 QString::number(presenceFlags), QString::number(colour)});
    return composeCached(key, false, badgeRect, pictureRect, [&] {
        AvatarLayers layers = presenceLayers(*this);
        layers.picture = base;
        layers.text = initials.toUpper();
        layers.textColor = initialsColour(colour);
        return layers;
    });
}

QPixmap AvatarDescriptor::groupPixmap(const QSize& size, QRectF* badgeRect, QRectF* pictureRect) const
{
    const QPixmap base = AvatarResources::render(avatarDrawing(QStringLiteral("group.svg")), size);
    // Without margins there is no room for the count badge.
    if (hasNoMargins(margins) || !composite)
        return base;

    // The count badge's height is not part of the key: one group picture per size.
    const QString key = cacheKey(QStringLiteral("group_avatar"),
                                 QStringList{QString::number(size.width()), QString::number(size.height())} +
                                     marginTexts(margins) + QStringList{QString::number(count)});
    // A group shows its member count in the badge and no presence, so the presence fields are
    // neither used nor part of the key.
    return composeCached(key, false, badgeRect, pictureRect, [&] {
        AvatarLayers layers;
        layers.setCountBadge(count, badgeSize);
        layers.picture = base;
        layers.margins = margins;
        return layers;
    });
}

QPixmap AvatarDescriptor::standardPixmap(const QSize& size, QRectF* badgeRect, QRectF* pictureRect) const
{
    const QPixmap base = AvatarResources::render(standardDrawing(type), size);
    // Only the margins decide here; `composite` is not consulted, unlike for the other kinds.
    if (hasNoMargins(margins))
        return base;

    const QString key = cacheKey(QStringLiteral("standard_avatar"), QStringList{realText(size.width()), realText(size.height())} +
                                                                         marginTexts(margins) +
                                                                         QStringList{QString::number(type)});
    // No badge or text is set: composing serves only to place the drawing inside its margins.
    return composeCached(key, false, badgeRect, pictureRect, [&] {
        AvatarLayers layers;
        layers.picture = base;
        layers.margins = margins;
        return layers;
    });
}

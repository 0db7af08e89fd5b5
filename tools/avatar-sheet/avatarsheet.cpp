/*
 * Draws a catalogue of avatar pictures and lays it out as one image. The constructor makes all the
 * pixmaps and collects them in m_sections as titled sections of labelled rows, and render() only
 * reads that list. It walks the list twice, once to add up the height and once to paint, so both
 * walks must use the same spacing constants and rowHeight(). Layout is in logical units
 * throughout; the application's pixel ratio enters when the image is created.
 */
#include "avatarsheet.h"

#include "avatar/avatardescriptor.h"
#include "avatar/badgepainter.h"

#include <QGuiApplication>
#include <QPainter>

#include <limits>

namespace {

constexpr int kMargin = 16;
constexpr int kLabelWidth = 230;
constexpr int kCellGap = 10;
constexpr int kRowGap = 8;
constexpr int kTitleHeight = 28;
// The width is fixed and rows don't wrap. Pictures start at 16 + 230 = 246, so a row with more or
// wider pictures can run past the right edge unless this grows too.
constexpr int kSheetWidth = 940;

// The section titles and row labels spell out "0 to 8" as text, so they have to change together
// with this list.
const QList<int> kStates{0, 1, 2, 3, 4, 5, 6, 7, 8};

QSizeF logicalSize(const QPixmap& pixmap)
{
    // A 64 by 64 pixmap with a device pixel ratio of 2 takes up 32 by 32 on the sheet.
    return QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
}

qreal rowHeight(const QList<QPixmap>& pixmaps)
{
    // Starting at 16 leaves room for the label when the pictures are smaller or null: a row of
    // pictures 7 high still counts as 16.
    qreal height = 16;
    for (const QPixmap& pixmap : pixmaps)
        height = qMax(height, logicalSize(pixmap).height());
    return height;
}

// Takes the descriptor by value, so a temporary can be passed in and returned with the presence
// fields filled. The left margin of 10 matches the section title in addPictures().
AvatarDescriptor withPresence(AvatarDescriptor descriptor, int state, int flags)
{
    descriptor.margins = QMarginsF(10, 0, 0, 0);
    descriptor.presenceState = state;
    descriptor.presenceFlags = flags;
    descriptor.badgeSize = 12;
    return descriptor;
}

} // namespace

AvatarSheet::AvatarSheet(const QString& pictureFile)
    : m_pictureFile(pictureFile)
{
    // The order of these calls is the order of the sections on the sheet. addPictures() reads
    // m_pictureFile, which the initializer list has already set.
    addPresenceBadges();
    addPictures();
    addCountBadges();
    addTrayIcons();
}

void AvatarSheet::addPresenceBadges()
{
    Section section{QStringLiteral("Presence badges, states 0 to 8"), {}};
    for (int badgeSize : {7, 10, 12, 16}) {
        // Four sizes by three flag values give twelve rows of nine states. Flag value 0 appears in
        // the pictures section instead.
        for (int flags : {1, 2, 3}) {
            Row row{QStringLiteral("size %1, flags %2").arg(badgeSize).arg(flags), {}};
            for (int state : kStates) {
                AvatarDescriptor descriptor;
                descriptor.presenceState = state;
                descriptor.presenceFlags = flags;
                descriptor.badgeSize = badgeSize;
                row.pixmaps << PresenceIcon(descriptor);
            }
            section.rows << row;
        }
    }
    m_sections << section;
}

void AvatarSheet::addPictures()
{
    Section section{QStringLiteral("Pictures at 32 with margins (10, 0, 0, 0)"), {}};
    const int both = AvatarDescriptor::Desktop | AvatarDescriptor::Mobile;

    Row pictures{QStringLiteral("picture, states 0 to 8"), {}};
    Row initials{QStringLiteral("initials, states 0 to 8"), {}};
    // Both rows grow in the same loop, so a state stands in the same place in each and the two
    // kinds can be compared.
    for (int state : kStates) {
        pictures.pixmaps << withPresence(AvatarDescriptor(m_pictureFile), state, AvatarDescriptor::Desktop).pixmap(32);
        initials.pixmaps << withPresence(AvatarDescriptor(QStringLiteral("Ada"), QStringLiteral("Lind"), AvatarDescriptor::Blue),
                                         state, AvatarDescriptor::Desktop)
                                .pixmap(32);
    }
    section.rows << pictures << initials;

    Row flags{QStringLiteral("online, flags 0 to 3"), {}};
    for (int flag : {0, 1, 2, 3})
        flags.pixmaps << withPresence(AvatarDescriptor(m_pictureFile), AvatarDescriptor::Online, flag).pixmap(32);
    section.rows << flags;

    // The label is the only legend for a row, so its words follow the order in which the pictures
    // are appended; the one without names comes last.
    Row colours{QStringLiteral("pink, blue, gray, no names"), {}};
    for (int colour : {AvatarDescriptor::Pink, AvatarDescriptor::Blue, AvatarDescriptor::Gray})
        colours.pixmaps << withPresence(AvatarDescriptor(QStringLiteral("eva"), QStringLiteral("ring"), colour),
                                        AvatarDescriptor::Away, both)
                               .pixmap(32);
    colours.pixmaps << withPresence(AvatarDescriptor(QString(), QString(), AvatarDescriptor::Gray), AvatarDescriptor::Busy, both)
                           .pixmap(32);
    section.rows << colours;

    // The first three pictures set a margin and a badge size, while the last keeps the
    // descriptor's defaults for comparison. Groups bypass withPresence(), so no presence is set on
    // them.
    Row groups{QStringLiteral("group 0, 3, 128; bare"), {}};
    for (int count : {0, 3, 128}) {
        AvatarDescriptor group(count);
        group.margins = QMarginsF(10, 0, 0, 0);
        group.badgeSize = 16;
        groups.pixmaps << group.pixmap(32);
    }
    groups.pixmaps << AvatarDescriptor(3).pixmap(32);
    section.rows << groups;

    Row standard{QStringLiteral("phone, favourites; bare"), {}};
    // The loop variable keeps the enum type, because constructing from an int is the group form
    // used in the row above.
    for (AvatarDescriptor::StandardType type : {AvatarDescriptor::Phone, AvatarDescriptor::Favorites}) {
        AvatarDescriptor icon(type);
        icon.margins = QMarginsF(10, 0, 0, 0);
        standard.pixmaps << icon.pixmap(32);
    }
    for (AvatarDescriptor::StandardType type : {AvatarDescriptor::Phone, AvatarDescriptor::Favorites})
        standard.pixmaps << AvatarDescriptor(type).pixmap(32);
    section.rows << standard;

    Row sizes{QStringLiteral("initials at 24, 48, 64"), {}};
    for (int size : {24, 48, 64})
        sizes.pixmaps << withPresence(AvatarDescriptor(QStringLiteral("Olle"), QStringLiteral("Berg"), AvatarDescriptor::Pink),
                                      AvatarDescriptor::Online, both)
                             .pixmap(size);
    section.rows << sizes;
    m_sections << section;
}

void AvatarSheet::addCountBadges()
{
    Section section{QStringLiteral("Count badges"), {}};
    // The counts run from one digit up to the largest quint64, 18446744073709551615, whose 20
    // digits are the longest number a badge can be given.
    const QList<quint64> counts{1, 7, 42, 999, 12345, std::numeric_limits<quint64>::max()};
    for (int height : {12, 16, 20}) {
        Row row{QStringLiteral("height %1").arg(height), {}};
        for (quint64 count : counts) {
            BadgePainter badge(height);
            // The count is set before size() is asked, so a size that depends on the count is
            // already right when the pixmap is made.
            badge.setCount(count);
            row.pixmaps << badge.pixmap(badge.size());
        }
        section.rows << row;
    }
    m_sections << section;
}

void AvatarSheet::addTrayIcons()
{
    Section section{QStringLiteral("Tray icons, states 0 to 8"), {}};
    for (int size : {16, 18, 24}) {
        Row row{QStringLiteral("size %1").arg(size), {}};
        for (int state : kStates) {
            // Only the state and size are set here; the presence flags stay at the descriptor's
            // default.
            AvatarDescriptor descriptor;
            descriptor.presenceState = state;
            descriptor.badgeSize = size;
            row.pixmaps << TrayPresenceIcon(descriptor);
        }
        section.rows << row;
    }
    m_sections << section;
}

QImage AvatarSheet::render() const
{
    // A sheet with one section and one row 16 high would need 16 + 28 + (16 + 8) + 16 = 84 logical
    // units. Spacing added to the painting loop must be added here as well, or the last rows are
    // cut off.
    qreal height = kMargin;
    for (const Section& section : m_sections) {
        height += kTitleHeight;
        for (const Row& row : section.rows)
            height += rowHeight(row.pixmaps) + kRowGap;
    }
    height += kMargin;

    const qreal ratio = qGuiApp->devicePixelRatio();
    QImage sheet(QSize(qRound(kSheetWidth * ratio), qRound(height * ratio)), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that painting uses logical coordinates: at ratio 2 the
    // image is 1880 pixels wide but is still painted as 940.
    sheet.setDevicePixelRatio(ratio);
    // A new QImage has undefined pixels, so the whole background must be filled.
    sheet.fill(QColor(0xF4, 0xF6, 0xF8));

    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont titleFont = painter.font();
    titleFont.setBold(true);
    const QFont labelFont = painter.font();
    qreal y = kMargin;
    for (const Section& section : m_sections) {
        painter.setFont(titleFont);
        painter.setPen(QColor(0x20, 0x28, 0x30));
        painter.drawText(QRectF(kMargin, y, kSheetWidth - 2 * kMargin, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         section.title);
        y += kTitleHeight;
        painter.setFont(labelFont);
        painter.setPen(QColor(0x50, 0x5A, 0x64));
        for (const Row& row : section.rows) {
            const qreal rowSpan = rowHeight(row.pixmaps);
            painter.drawText(QRectF(kMargin, y, kLabelWidth, rowSpan), Qt::AlignLeft | Qt::AlignVCenter, row.label);
            qreal x = kMargin + kLabelWidth;
            for (const QPixmap& pixmap : row.pixmaps) {
                // A null pixmap has size 0 here.
                const QSizeF size = logicalSize(pixmap);
                // A null picture keeps its place, so the columns stay aligned.
                if (!pixmap.isNull())
                    painter.drawPixmap(QPointF(x, y + (rowSpan - size.height()) / 2), pixmap);
                // Widths below 16 count as 16, so a null picture and one 7 wide both advance by
                // 26, and one 32 wide by 42.
                x += qMax<qreal>(size.width(), 16) + kCellGap;
            }
            y += rowSpan + kRowGap;
        }
    }
    return sheet;
}

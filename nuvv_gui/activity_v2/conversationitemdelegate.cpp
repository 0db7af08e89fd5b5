/*
 * Turns one model row into a set of rectangles with pixmaps and texts, then draws it or finds what
 * lies under the mouse. Painting, clicks, hovering and tooltips all get their geometry from
 * layoutParts(), so what the user sees and what reacts stay in step as long as changes to
 * positions are made there. Mouse events go from editorEvent() through hitTest() to the move or
 * release handler, which emits the signals. Between events the delegate remembers just the hovered
 * avatar row and the hovered link. HTML second lines share one text document, which must be filled
 * by setUpDocument() right before each use.
 */
#include "conversationitemdelegate.h"

#include "rowplacement.h"

#include "avatar/badgepainter.h"
#include "models/abstractconversationmodel.h"
#include "util/fonts.h"
#include "util/textsanitizing.h"
#include "util/logicalsize.h"
#include "widgets/alignrect.h"
#include "widgets/tooltip.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

namespace {

using Role = AbstractConversationModel::Role;

const QColor sectionColor(0xe1, 0xe3, 0xe6);
const QColor privateSectionColor(0x9c, 0x4b, 0xc1);
const QColor sectionTextColor(0x4c, 0x51, 0x59);
const QColor nameColor(0x1a, 0x1a, 0x1a);
const QColor secondaryTextColor(0xb3, 0xb3, 0xb3);
const QColor searchHighlightColor(0xFE, 0xE8, 0x34);
const QString linkMarker = QStringLiteral("<a href=");

// The icon at the logical size, sharp at the application's pixel ratio.
QPixmap iconPixmap(const QString& path, int size)
{
    const qreal ratio = qApp->devicePixelRatio();
    // The icon is rendered in device pixels and then tagged with the ratio: at ratio 2, size 12
    // asks for 24 by 24 pixels, which still take 12 by 12 on the row.
    QPixmap pixmap = QIcon(path).pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

const QPixmap& birthdayCake()
{
    // A local static is filled on the first call, when the application object that QPixmap and the
    // pixel ratio need exists. Later calls reuse the pixmap, with the ratio found then.
    static const QPixmap cake = iconPixmap(QStringLiteral(":/nuvv_gui/activity_v2/resources/birthdaycake.svg"), 12);
    return cake;
}

const QPixmap& closeCross()
{
    static const QPixmap cross = iconPixmap(QStringLiteral(":/nuvv_gui/widgets/resources/clear.svg"), 24);
    return cross;
}

QPixmap pixmapOf(const QModelIndex& index, int role)
{
    return qvariant_cast<QPixmap>(index.data(role));
}

QString timeText(const QModelIndex& index)
{
    const QVariant time = index.data(Role::TimeRole);
    // The model may supply a date or a ready-made text. Anything but a date is shown as its
    // string, so a missing value gives an empty text.
    if (time.type() == QVariant::DateTime)
        return AbstractConversationModel::activityTimeText(time.toDateTime());
    return time.toString();
}

QColor colorOf(const QModelIndex& index, int role, const QColor& fallback)
{
    const QVariant value = index.data(role);
    if (!value.isValid())
        return fallback;
    // Colour roles may hold a brush or a plain colour, so both are accepted. An invalid colour
    // counts as no answer and gives way to the fallback.
    const QColor color = value.canConvert<QBrush>() ? value.value<QBrush>().color() : value.value<QColor>();
    return color.isValid() ? color : fallback;
}

bool isRightToLeft()
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

// A private-session badge is a dot: its number takes the fill colour and little room.
void setUpBadge(BadgePainter* badge, quint64 count, bool privateSession)
{
    // Both the layout and the paint step configure their badge here. Margins and count affect the
    // size, so setting them anywhere else would let the drawn badge differ from the space kept for
    // it.
    if (privateSession)
        badge->setMargins(QMargins(2, 2, 2, 2));
    badge->setCount(count);
    if (privateSession)
        badge->setTextColor(badge->backgroundColor());
}

} // namespace

ConversationItemDelegate::ConversationItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_document(new QTextDocument(this))
{
    // The document is refilled for one row after another, so an undo history would be of no use.
    m_document->setUndoRedoEnabled(false);
    QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    // A second line has a single line's height; wrapped text would run out of its rectangle.
    textOption.setWrapMode(QTextOption::NoWrap);
    m_document->setDefaultTextOption(textOption);
    // With no margin, the document's origin is the top left corner of the part. paintDetails() and
    // anchorAt() both convert coordinates on that basis; a margin here would shift the text inside
    // its rectangle.
    m_document->setDocumentMargin(0);
}

ConversationItemDelegate::~ConversationItemDelegate() = default;

int ConversationItemDelegate::sectionHeaderHeight() const
{
    // Top-level rows stay in the tree even when headers are not wanted. They then shrink to one
    // pixel, and paint() leaves them blank.
    return (partMask & SectionHeaderPart) ? 25 : 1;
}

bool ConversationItemDelegate::isClientHtml(const QModelIndex& index)
{
    // Both conditions must hold. Text without the model's HTML mark stays literal even if it
    // contains a link tag, and marked text without a link takes the plain path, which can elide
    // it.
    return index.data(Role::HtmlDetailsRole).toBool() && index.data(Role::DetailsRole).toString().contains(linkMarker);
}

QSize ConversationItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base class supplies just the width. Heights are fixed by level: a row with a parent gets
    // rowHeight, a top-level row the section header height.
    const int width = QStyledItemDelegate::sizeHint(option, index).width();
    return QSize(width, index.parent().isValid() ? rowHeight : sectionHeaderHeight());
}

QWidget* ConversationItemDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Returning no editor keeps the view from opening a text field over a row when an edit is
    // triggered.
    return nullptr;
}

// Works from the outside in: left and right start at the row's edges, parts with a size of their
// own are placed first, and the texts get the room that remains. The order of the blocks therefore
// decides who sits where, and a new part has to be placed before layoutTexts() runs.
ConversationItemDelegate::ItemParts ConversationItemDelegate::layoutParts(const QStyleOptionViewItem& option,
                                                                          const QModelIndex& index) const
{
    ItemParts parts;
    QRectF row(option.rect);
    const bool rtl = isRightToLeft();

    // A section header is one part covering the whole row. Returning here means that it gets no
    // avatar, time, check box or close button, whatever the mask says.
    if ((partMask & SectionHeaderPart) && !index.parent().isValid()) {
        parts.insert(SectionHeaderPart,
                     ItemPart{row, QPixmap(), index.data(Role::NameRole).toString(), Fonts::normal8(), SectionHeaderPart});
        return parts;
    }

    // The strip for the cross is cut off before anything else is placed, so no other part is laid
    // out under it. With a row from 0 to 300, the content ends at 276 and the strip runs from 276
    // to 300, in both text directions.
    const bool closable = (partMask & CloseButtonPart) && index.data(Role::ClosableRole).toBool();
    if (closable)
        row.setRight(row.right() - 24);
    qreal left = row.left();
    qreal right = row.right();

    if (partMask & CheckBoxPart) {
        // The style decides the size and height of the box. The shift of 5 counts only from left
        // to right, because in the other direction the box is moved flush with the right edge.
        QRectF box = QApplication::style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, option.widget);
        box.translate(5, 0);
        if (rtl) {
            box.moveRight(right);
            right = box.left();
        } else {
            left = box.right();
        }
        parts.insert(CheckBoxPart, ItemPart{box, QPixmap(), QString(), QFont(), CheckBoxPart});
    }

    if (partMask & AvatarPart) {
        // A row without an avatar gets no avatar part and keeps its bounds, so no gap is left for
        // it.
        const QPixmap avatar = pixmapOf(index, Role::AvatarRole);
        if (!avatar.isNull()) {
            QRectF rect(QPointF(), Util::logicalSize(avatar));
            RowPlacement::placeOnNearSide(row, rtl, &rect, &left, &right);
            parts.insert(AvatarPart, ItemPart{rect, avatar, QString(), QFont(), AvatarPart});
        }
    }

    // Birthday rows show neither time nor unread badge, even if the mask asks for them. paint()
    // tests the same flag and has to be kept in line with this.
    const bool birthday = index.data(Role::BirthdayRole).toBool();
    if ((partMask & (UnreadBadgePart | TimePart)) && !birthday)
        layoutTimeAndBadge(index, row, rtl, &left, &right, &parts);

    // These two follow the time and the badge, because they are placed against the bounds those
    // have already narrowed. The level badge is placed before the status icon, and a null pixmap
    // leaves its part out.
    for (const auto& [id, role] : {std::pair<int, int>{LevelBadgePart, Role::LevelIconRole},
                                   std::pair<int, int>{StatusIconPart, Role::BadgeIconRole}}) {
        if (!(partMask & id))
            continue;
        const QPixmap pixmap = pixmapOf(index, role);
        if (pixmap.isNull())
            continue;
        QRectF rect(QPointF(), Util::logicalSize(pixmap));
        RowPlacement::placeOnFarSide(row, rtl, &rect, &left, &right);
        parts.insert(id, ItemPart{rect, pixmap, QString(), QFont(), id});
    }

    // Texts come last because they take whatever width is left between the final bounds.
    if (partMask & (NamePart | DetailsPart | BirthdayIconPart))
        layoutTexts(index, left, right, row, &parts);

    if (closable) {
        // The part spans the full height of the row, so a click above or below the drawn cross
        // still hits it.
        const QRectF strip(row.topRight(), QRectF(option.rect).bottomRight());
        parts.insert(CloseButtonPart, ItemPart{strip, closeCross(), QString(), QFont(), CloseButtonPart});
    }
    return parts;
}

// Puts the time and the badge on the same side, the right one or, in right-to-left layouts, the
// left one, and moves that side's bound so that later parts stay clear of both.
void ConversationItemDelegate::layoutTimeAndBadge(const QModelIndex& index, const QRectF& row, bool rtl, qreal* left,
                                                  qreal* right, ItemParts* parts) const
{
    const quint64 unread = index.data(Role::UnreadCountRole).toULongLong();
    if (partMask & TimePart) {
        const QString text = timeText(index);
        const QFont font = Fonts::normal8();
        const qreal width = QFontMetricsF(font).horizontalAdvance(text);
        // With unread messages the time gets only the upper half. In a row 48 high that is (48 -
        // 10) / 2 = 19, otherwise the full 38.
        QRectF rect(0, 0, width, (row.height() - 10) / (unread != 0 ? 2 : 1));
        if (rtl) {
            rect.moveTopLeft(QPointF(row.left() + 5, row.top() + 5));
            *left = rect.right();
        } else {
            rect.moveTopRight(QPointF(row.right() - 5, row.top() + 5));
            *right = rect.left();
        }
        parts->insert(TimePart, ItemPart{rect, QPixmap(), text, font, TimePart});
    }
    // A count of zero gives no badge part, and the bound stays where the time left it.
    if (!(partMask & UnreadBadgePart) || unread == 0)
        return;
    const bool privateSession = index.data(Role::PrivateSessionRole).toBool();
    const QFont font = Fonts::normal7();
    // An ordinary badge scales with the row: 0.45 of 48 is 21.6, cut to 21 by the integer
    // conversion. A private session's dot keeps its height of 10.
    const qreal height = privateSession ? 10 : 0.45 * row.height();
    BadgePainter badge(int(height), font);
    setUpBadge(&badge, unread, privateSession);
    QRectF rect(QPointF(), QSizeF(badge.size()));
    rect.moveCenter(row.center());
    // The dot goes below the time instead of beside the middle. In a 48 high row starting at 0,
    // the time ends at 24 and the dot begins at 25.
    if (privateSession)
        rect.moveTop(row.center().y() + 1);
    // The bound has to clear the wider of time and badge. If the row ends at 300, a time 30 wide
    // starts at 265 and a badge 21 wide at 274, so qMin keeps 265; right to left, qMax does the
    // same on the other side.
    if (rtl) {
        rect.moveLeft(row.left() + 5);
        *left = qMax(*left, rect.right());
    } else {
        rect.moveRight(row.right() - 5);
        *right = qMin(*right, rect.left());
    }
    parts->insert(UnreadBadgePart, ItemPart{rect, QPixmap(), QString(), font, UnreadBadgePart});
}

void ConversationItemDelegate::layoutTexts(const QModelIndex& index, qreal left, qreal right, const QRectF& row,
                                           ItemParts* parts) const
{
    // In a 48 high row starting at 0, the area runs from 5 to 43 and its middle is 24. With two
    // lines the name takes 5 to 24 and the second line, moved down as a whole, 25 to 44.
    const QRectF area(QPointF(left + 5, row.top() + 5), QPointF(right - 5, row.bottom() - 5));
    // Names are chosen by others: isolated, they cannot reorder or break the row.
    const QString name = (partMask & NamePart) ? Util::isolatedName(index.data(Role::NameRole).toString()) : QString();
    const QString second = (partMask & DetailsPart) ? index.data(Role::DetailsRole).toString() : QString();
    const qreal middle = area.center().y();
    if (!name.isEmpty()) {
        QRectF rect = area;
        if (!second.isEmpty())
            rect.setBottom(middle);
        parts->insert(NamePart, ItemPart{rect, QPixmap(), name, Fonts::normal9(), NamePart});
    }
    // Without a second line there is no birthday cake either, since the cake stands in front of
    // that line.
    if (second.isEmpty())
        return;
    QRectF rect = area;
    // A second line without a name keeps the full height and is centred by paintDetails().
    if (!name.isEmpty()) {
        rect.setBottom(middle);
        rect.moveTop(middle + 1);
    }
    if ((partMask & BirthdayIconPart) && index.data(Role::BirthdayRole).toBool()) {
        parts->insert(BirthdayIconPart, ItemPart{QRectF(rect.topLeft(), QSizeF(12, 12)), birthdayCake(), QString(),
                                                 QFont(), BirthdayIconPart});
        // The text starts after the 12 wide cake and a gap of 5, so a line that began at 50 now
        // begins at 67.
        rect.setLeft(rect.left() + 12 + 5);
    }
    parts->insert(DetailsPart, ItemPart{rect, QPixmap(), second, Fonts::normal8(), DetailsPart});
}

ConversationItemDelegate::ItemPart ConversationItemDelegate::hitTest(const QStyleOptionViewItem& option,
                                                                     const QPoint& pos, const QModelIndex& index) const
{
    // The map iterates in ascending id, so where parts overlap the lower bit wins. A point in a
    // gap yields id 0, which equals none of the part ids, and the callers then treat it as the
    // bare row.
    const ItemParts parts = layoutParts(option, index);
    for (const ItemPart& part : parts) {
        if (part.rect.contains(pos))
            return part;
    }
    return ItemPart();
}

// Replaces the content of the shared document, so the result holds only until the next call.
// Drawing and link lookup use the same font, text and width, which makes a link react exactly
// where it is drawn.
void ConversationItemDelegate::setUpDocument(const ItemPart& part) const
{
    m_document->setDefaultFont(part.font);
    m_document->setHtml(part.text);
    m_document->setTextWidth(part.rect.width());
}

QString ConversationItemDelegate::anchorAt(const ItemPart& part, const QPointF& pos, const QModelIndex& index) const
{
    // Links react only in lists that show section headers. Elsewhere an HTML line is still drawn
    // as HTML, but this returns an empty string and a click on it counts as a click on the row.
    if (!(partMask & SectionHeaderPart) || part.id != DetailsPart || !isClientHtml(index))
        return QString();
    setUpDocument(part);
    // The position comes in the coordinates of part.rect, while the layout counts from the
    // document's own corner. Off a link, the layout answers with an empty string.
    return m_document->documentLayout()->anchorAt(pos - part.rect.topLeft());
}

void ConversationItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    if (!index.parent().isValid() && !(partMask & SectionHeaderPart))
        return;
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The clip also cuts off the sides of the outline below, which is drawn one pixel wider than
    // the row, so that only its top and bottom lines show.
    painter->setClipRect(option.rect);
    painter->setPen(Qt::transparent);
    const bool privateSession = index.data(Role::PrivateSessionRole).toBool();
    const bool birthday = index.data(Role::BirthdayRole).toBool();
    const ItemParts parts = layoutParts(option, index);
    const ItemPart header = parts.value(SectionHeaderPart);

    // For a content row value() returns an empty part with an invalid rectangle, so the band is
    // filled for headers alone.
    if ((partMask & SectionHeaderPart) && header.rect.isValid())
        painter->fillRect(header.rect.adjusted(-1, 0, 1, 0), privateSession ? privateSectionColor : sectionColor);

    // Selection wins over a background colour from the model.
    if (option.state & QStyle::State_Selected) {
        painter->setBrush(selectedBackgroundColor);
        painter->setPen(selectedBorderColor);
    } else {
        const QColor background = colorOf(index, Qt::BackgroundRole, QColor());
        // Without a colour the brush stays empty and only the outline is drawn. A filled brush
        // here would cover the header band painted just before.
        painter->setBrush(background.isValid() ? QBrush(background) : QBrush());
        painter->setPen(borderColor);
    }
    // Half-pixel insets keep the top and bottom lines sharp under antialiasing.
    painter->drawRect(QRectF(option.rect).adjusted(-1, 0.5, 1, -0.5));

    if ((partMask & SectionHeaderPart) && !header.text.isEmpty()) {
        const QRectF rect = header.rect.adjusted(10, 0, -10, 0);
        painter->setFont(header.font);
        painter->setPen(privateSession ? QColor(Qt::white) : sectionTextColor);
        const QString text = QFontMetricsF(header.font).elidedText(header.text, Qt::ElideRight, header.rect.width());
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    }

    if (partMask & CheckBoxPart) {
        QStyleOptionViewItem box = option;
        box.rect = parts.value(CheckBoxPart).rect.toRect();
        // The view may have set either bit already. Both are cleared so that exactly one is set
        // afterwards; a partially checked row is drawn as unchecked.
        box.state &= ~(QStyle::State_On | QStyle::State_Off);
        box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
    }

    for (const int id : {int(AvatarPart), int(StatusIconPart), int(LevelBadgePart)}) {
        const ItemPart part = parts.value(id);
        // The source rectangle counts the pixmap's own pixels and the target logical ones, so a
        // pixmap made for a high pixel ratio is drawn whole and not cropped.
        if ((partMask & id) && !part.pixmap.isNull())
            painter->drawPixmap(part.rect, part.pixmap, QRectF(part.pixmap.rect()));
    }

    if ((partMask & (UnreadBadgePart | TimePart)) && !birthday) {
        const quint64 unread = index.data(Role::UnreadCountRole).toULongLong();
        const ItemPart time = parts.value(TimePart);
        // An ordinary unread count replaces the time, although the layout keeps the room for it. A
        // private session shows both, since its dot sits below the time.
        if (!time.text.isEmpty() && (unread == 0 || privateSession)) {
            painter->setFont(time.font);
            painter->setPen(colorOf(index, Qt::ForegroundRole, secondaryTextColor));
            painter->drawText(time.rect, Qt::AlignLeft | Qt::AlignVCenter, time.text);
        }
        const ItemPart badgePart = parts.value(UnreadBadgePart);
        if ((partMask & UnreadBadgePart) && unread != 0 && badgePart.id != 0) {
            // The badge is built anew from the height and font stored by the layout, with the same
            // count, instead of being kept from one step to the next.
            BadgePainter badge(int(badgePart.rect.height()), badgePart.font);
            setUpBadge(&badge, unread, privateSession);
            badge.paint(painter, badgePart.rect.topLeft());
        }
    }

    // Both texts are fetched before either is drawn, because each one's vertical alignment depends
    // on the other: together they meet at the middle of the row, alone each is centred.
    const ItemPart details = parts.value(DetailsPart);
    const ItemPart name = parts.value(NamePart);
    if ((partMask & NamePart) && !name.text.isEmpty())
        paintName(painter, name, index, !details.text.isEmpty());
    if ((partMask & DetailsPart) && !details.text.isEmpty())
        paintDetails(painter, option, details, index, !name.text.isEmpty());

    const ItemPart cake = parts.value(BirthdayIconPart);
    if ((partMask & BirthdayIconPart) && birthday && !cake.pixmap.isNull())
        painter->drawPixmap(cake.rect, cake.pixmap, QRectF(cake.pixmap.rect()));

    const ItemPart close = parts.value(CloseButtonPart);
    if (close.id != 0) {
        // The cross keeps its size of 24 in the middle of the strip; in a 48 high row that leaves
        // 12 above and below it.
        QRectF rect(0, 0, 24, 24);
        rect.moveCenter(close.rect.center());
        painter->drawPixmap(rect, close.pixmap, QRectF(close.pixmap.rect()));
    }
    painter->restore();
}

void ConversationItemDelegate::paintName(QPainter* painter, const ItemPart& part, const QModelIndex& index,
                                         bool hasDetails) const
{
    const Qt::Alignment alignment = Qt::AlignLeft | (hasDetails ? Qt::AlignBottom : Qt::AlignVCenter);
    // The name is shortened before the search, so a match in the part that was cut off is not
    // highlighted.
    const QString text = QFontMetricsF(part.font).elidedText(part.text, Qt::ElideRight, part.rect.width());
    painter->setPen(colorOf(index, Qt::ForegroundRole, nameColor));
    painter->setFont(part.font);
    const QString search = index.data(Role::SearchTextRole).toString();
    if (search.isEmpty()) {
        painter->drawText(part.rect, int(alignment), text);
        return;
    }
    // drawText() cannot mark a part of a string, so a row with a search text goes through a text
    // layout, which takes a format for a range of characters.
    QTextLayout layout(text, part.font);
    QTextOption textOption(alignment);
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    // Marks the first match only and ignores case: searching "AN" in "Joanna" gives start 2 and
    // length 2. Without a match the name is drawn unmarked.
    const int start = text.indexOf(search, 0, Qt::CaseInsensitive);
    if (start >= 0) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = search.length();
        range.format.setBackground(searchHighlightColor);
        layout.setFormats({range});
    }
    const qreal leading = QFontMetricsF(part.font).leading();
    qreal y = 0;
    layout.beginLayout();
    // createLine() returns an invalid line once the text is used up, which ends the loop. Each
    // line is placed below the one before.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(part.rect.width());
        line.setPosition(QPointF(0, y));
        y += line.height() + leading;
    }
    layout.endLayout();
    QRectF bounds = layout.boundingRect();
    // The layout can be wider than the part. Capping the width before aligning keeps the start of
    // the name inside the rectangle, and the clip below cuts the rest.
    bounds.setWidth(qMin(bounds.width(), part.rect.width()));
    alignRect(alignment, part.rect, &bounds);
    painter->save();
    painter->setClipRect(part.rect, Qt::IntersectClip);
    layout.draw(painter, bounds.topLeft());
    painter->restore();
}

void ConversationItemDelegate::paintDetails(QPainter* painter, const QStyleOptionViewItem& option,
                                            const ItemPart& part, const QModelIndex& index, bool hasName) const
{
    const QColor color = colorOf(index, Qt::ForegroundRole, secondaryTextColor);
    // Plain text is drawn as it stands, so markup in it shows as characters. It is elided when too
    // long, whereas an HTML line is simply cut at the edge of its rectangle.
    if (!isClientHtml(index)) {
        const Qt::Alignment alignment = Qt::AlignLeft | (hasName ? Qt::AlignTop : Qt::AlignVCenter);
        painter->setPen(color);
        painter->setFont(part.font);
        const QString text = QFontMetricsF(part.font).elidedText(part.text, Qt::ElideRight, part.rect.width());
        painter->drawText(part.rect, int(alignment), text);
        return;
    }
    setUpDocument(part);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    // A document layout takes its default text colour from this palette and not from the painter's
    // pen.
    context.palette.setColor(QPalette::Text, color);
    painter->save();
    // The document draws from its own origin, so the painter is moved to the part; the clip
    // rectangle is therefore given relative to that corner as well.
    painter->translate(part.rect.topLeft());
    const QRectF clip(QPointF(), part.rect.size());
    painter->setClipRect(clip, Qt::IntersectClip);
    context.clip = clip;
    m_document->documentLayout()->draw(painter, context);
    painter->restore();
}

bool ConversationItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                           const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    QStyleOptionViewItem hovered = option;
    hovered.state |= QStyle::State_MouseOver;
    // The hit test runs once here, and both handlers receive its result, so they must not assume
    // that a part was hit.
    const ItemPart part = hitTest(hovered, mouse->pos(), index);

    if (type == QEvent::MouseMove) {
        // The hover state is updated first; the move then still reaches the base class.
        handleMouseMove(part, mouse->localPos(), index);
        return QStyledItemDelegate::editorEvent(event, model, hovered, index);
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (type == QEvent::MouseButtonPress) {
        // A press on the avatar is reported as handled but does nothing more; avatarClicked
        // follows on release.
        if ((partMask & AvatarPart) && part.id == AvatarPart) {
            event->accept();
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, hovered, index);
    }
    // A left release ends here. The base class toggles check boxes on release by itself, so
    // passing the event on could undo the change made in handleRelease().
    event->accept();
    handleRelease(part, mouse->localPos(), model, index);
    return true;
}

void ConversationItemDelegate::handleMouseMove(const ItemPart& part, const QPointF& pos, const QModelIndex& index)
{
    // A link row that went away takes its link with it.
    if (!m_linkIndex.isValid())
        m_hoveredLink.clear();
    if ((partMask & AvatarPart) && part.id == AvatarPart) {
        // Comparing with the remembered row makes avatarEntered fire once per avatar instead of on
        // every mouse move over it.
        if (m_avatarIndex != index) {
            m_avatarIndex = index;
            emit avatarEntered(index);
        }
    } else if ((partMask & DetailsPart) && part.id == DetailsPart) {
        const QString link = anchorAt(part, pos, index);
        // Moving from a link to plain text in the same line also lands here, with an empty link,
        // so linkHovered reports the end of a hover too.
        if (link != m_hoveredLink) {
            m_hoveredLink = link;
            m_linkIndex = index;
            emit linkHovered(m_linkIndex, m_hoveredLink);
        }
    } else if (m_linkIndex.isValid() && !m_hoveredLink.isEmpty()) {
        m_hoveredLink.clear();
        // The index is copied and the state reset before the signal goes out, so a slot that
        // causes another mouse move finds the link already left.
        const QModelIndex linkIndex = m_linkIndex;
        m_linkIndex = QPersistentModelIndex();
        emit linkHovered(linkIndex, QString());
    } else if (m_avatarIndex.isValid()) {
        const QModelIndex avatarIndex = m_avatarIndex;
        m_avatarIndex = QPersistentModelIndex();
        emit avatarExited(avatarIndex);
    }
}

void ConversationItemDelegate::handleRelease(const ItemPart& part, const QPointF& pos, QAbstractItemModel* model,
                                             const QModelIndex& index)
{
    const bool contentRow = index.parent().isValid();
    if ((partMask & AvatarPart) && part.id == AvatarPart) {
        emit avatarClicked(index);
    } else if ((partMask & DetailsPart) && part.id == DetailsPart) {
        // A link takes precedence over the row around it. On a header row a click beside a link
        // emits nothing.
        const QString link = anchorAt(part, pos, index);
        if (!link.isEmpty())
            emit linkClicked(index, link);
        else if (contentRow)
            emit itemClicked(index);
    } else if (partMask & CheckBoxPart) {
        // In a list with check boxes, a click outside the avatar and the second line toggles the
        // row, not just one on the box itself.
        const Qt::CheckState state =
            index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        // If there is no model or it refuses the change, the click also counts as one on the row.
        // checkBoxClicked is emitted either way, so its receivers should read the state from the
        // model.
        const bool written = model && model->setData(index, state, Qt::CheckStateRole);
        emit checkBoxClicked(index);
        if (!written && contentRow)
            emit itemClicked(index);
    } else if ((partMask & CloseButtonPart) && part.id == CloseButtonPart && index.data(Role::ClosableRole).toBool()) {
        emit closeButtonClicked(index);
    } else if (contentRow) {
        emit itemClicked(index);
    }
}

bool ConversationItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                         const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    // The row's own tooltip is the default, and the part under the mouse may replace it. Over the
    // second line only a link counts, so without one no tooltip appears there.
    QString text = index.data(Qt::ToolTipRole).toString();
    const ItemPart part = hitTest(option, event->pos(), index);
    if ((partMask & LevelBadgePart) && part.id == LevelBadgePart)
        text = index.data(Role::LevelTextRole).toString();
    else if ((partMask & SectionHeaderPart) && part.id == SectionHeaderPart)
        text.clear();
    else if ((partMask & DetailsPart) && part.id == DetailsPart)
        text = anchorAt(part, event->pos(), index);
    else if ((partMask & StatusIconPart) && part.id == StatusIconPart)
        text = index.data(Role::BadgeToolTipRole).toString();
    if (text.isEmpty())
        return false;
    // The tooltip renders rich text; names and links come from other users.
    ToolTip::showText(text.toHtmlEscaped(), event->globalPos(), view ? view->toolTipDuration() : -1,
                      ToolTip::Standard, 250, false);
    return true;
}

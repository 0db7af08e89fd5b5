/*
 * Draws notification rows and turns mouse input on them into signals. layoutRow() splits a row
 * into parts, each with a rectangle and its pixmap or text; paint() draws these parts and
 * editorEvent() tests the mouse against the same ones, so what is seen is what can be clicked. The
 * hover indexes set by mouse moves feed back into layoutRow(), which picks the icon and underline
 * from them. sizeHint() works out the height by its own sums, which must be kept in step with
 * layoutRow(). One text document, shared through laidOutBody(), serves all three.
 */
#include "home/myzubbdelegate.h"

#include "models/myzubbmodel.h"
#include "util/fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>

#include <cmath>

namespace {

constexpr int margin = 5;
const QSize feedIconSize(16, 16);

QPixmap feedIcon(const QString& path)
{
    return QIcon(path).pixmap(feedIconSize, QIcon::Normal, QIcon::Off);
}

// The model keeps sizes as QSize; a missing role gives an invalid size.
QSizeF sizeRole(const QModelIndex& index, int role)
{
    const QVariant value = index.data(role);
    // toSize() gives an invalid size for a value of another kind, so a QSizeF is read on its own.
    // Callers use isValid() to tell whether the role was there.
    if (value.userType() == QMetaType::QSizeF)
        return value.toSizeF();
    return QSizeF(value.toSize());
}

// layoutRow() and sizeHint() both ask this, so the height of the request line is reserved for just
// the rows that get one.
bool hasContactRequest(const QModelIndex& index)
{
    const int type = index.data(MyZubbModel::TypeRole).toInt();
    return type == 4 || type == 32;
}

MyZubbDelegate::Part makePart(int type, const QRectF& rect, const QPixmap& pixmap = QPixmap())
{
    MyZubbDelegate::Part part;
    part.type = type;
    part.rect = rect;
    part.pixmap = pixmap;
    return part;
}

// At least 16, the height of a feed icon, so the title line is no lower than the close icon beside
// it.
qreal lineHeight(const QFont& font)
{
    return qMax<qreal>(16, QFontMetricsF(font).height());
}

} // namespace

MyZubbDelegate::MyZubbDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_document(new QTextDocument(this))
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    // Breaks inside a word where needed, so that a long unbroken string cannot run past the row.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_document->setDefaultTextOption(option);
    QTextFrameFormat frame = m_document->rootFrame()->frameFormat();
    // With no margins the document's size() is that of the text alone; layoutRow() adds the
    // spacing around it.
    frame.setMargin(0);
    m_document->rootFrame()->setFrameFormat(frame);
    m_document->setDocumentMargin(0);
    m_document->setUndoRedoEnabled(false);
    m_document->setUseDesignMetrics(true);
    m_document->setDefaultFont(Fonts::normal9());
}

// Works inwards from the row's edges: each placed part moves `left`, `right` or `y`, and the next
// one starts there, so the order of the blocks matters. For right-to-left the sides swap. A part
// without data is left out of the result.
MyZubbDelegate::Parts MyZubbDelegate::layoutRow(const QRect& rowRect, const QModelIndex& index) const
{
    Parts parts;
    if (!index.isValid())
        return parts;
    const bool rtl = QGuiApplication::isRightToLeft();
    const QRectF row(rowRect);
    qreal left = row.left();
    qreal right = row.right();
    const qreal top = row.top();

    // Places a rectangle of `size` at `edge` from the left (mirrored: from the right).
    auto placed = [&](const QSizeF& size, qreal edge, qreal y) {
        return rtl ? QRectF(QPointF(edge - size.width(), y), size) : QRectF(QPointF(edge, y), size);
    };

    // Both the size and the pixmap are needed to place the avatar. sizeHint() looks at the size
    // alone, so the room is there even while the pixmap is null.
    const QSizeF avatarSize = sizeRole(index, MyZubbModel::AvatarSizeRole);
    const QPixmap avatar = index.data(MyZubbModel::AvatarRole).value<QPixmap>();
    if (avatarSize.isValid() && !avatar.isNull()) {
        Part part = makePart(AvatarPart, placed(avatarSize, rtl ? right - margin : left + margin, top + margin), avatar);
        if (rtl)
            right = part.rect.left();
        else
            left = part.rect.right();
        parts.insert(AvatarPart, part);
    }

    const bool closeHovered = m_closeHovered.isValid() && m_closeHovered == index;
    // Sits at the far edge from the avatar and does not move `left` or `right`, so the body may
    // use the full width below it.
    Part close = makePart(ClosePart, QRectF(QPointF(rtl ? left + margin : right - margin - feedIconSize.width(), top + margin),
                                 QSizeF(feedIconSize)));
    close.pixmap = feedIcon(closeHovered ? QStringLiteral(":/nuvv_gui/widgets/resources/clear_hovered.svg")
                                         : QStringLiteral(":/nuvv_gui/widgets/resources/clear.svg"));
    parts.insert(ClosePart, close);

    qreal y = top;
    const QString title = index.data(MyZubbModel::TitleRole).toString();
    if (!title.isEmpty()) {
        const QFont font = Fonts::bold10();
        // Runs from the avatar to the close icon. In a row 300 wide with an avatar of 40, `left`
        // is 45 and the icon starts at 300 - 5 - 16 = 279, which leaves 234. The limit of 0 covers
        // rows too narrow for both.
        const qreal width = qMax<qreal>(0, rtl ? right - close.rect.right() : close.rect.left() - left);
        Part part = makePart(TitlePart, placed(QSizeF(width, lineHeight(font)), rtl ? right : left, top + margin));
        part.text = QFontMetricsF(font).elidedText(title, rtl ? Qt::ElideLeft : Qt::ElideRight, width);
        part.font = font;
        part.color = Qt::black;
        part.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        y = part.rect.bottom();
        parts.insert(TitlePart, part);
    }

    // The body starts beside the feather if there is one, otherwise at the avatar or the row's
    // edge.
    qreal bodyStart = rtl ? right : left;
    const QSizeF featherSize = sizeRole(index, MyZubbModel::LevelPixmapSizeRole);
    const QPixmap feather = index.data(MyZubbModel::LevelPixmapRole).value<QPixmap>();
    if (featherSize.isValid() && !feather.isNull()) {
        Part part = makePart(FeatherPart, placed(featherSize, rtl ? right - margin : left + margin, y), feather);
        bodyStart = rtl ? part.rect.left() : part.rect.right();
        parts.insert(FeatherPart, part);
    }

    const QString body = index.data(MyZubbModel::BodyRole).toString();
    if (!body.isEmpty()) {
        // One margin on either side of the text. With an avatar of 40 and a feather of 20 in a row
        // of 300, the body starts from 45 + 5 + 20 = 70 and gets 300 - 70 - 10 = 220.
        const qreal width = qMax<qreal>(0, (rtl ? bodyStart - left : right - bodyStart) - 2 * margin);
        // The document's height is read at once, because the next laidOutBody() call may load
        // another row's text. The body is at least as high as the feather, so the request line
        // stays clear of both.
        const qreal height = qMax(laidOutBody(body, width)->size().height(), featherSize.isValid() ? featherSize.height() : 0.0);
        Part part = makePart(BodyPart, placed(QSizeF(width, height), rtl ? bodyStart - margin : bodyStart + margin, y + margin));
        part.text = body;
        part.font = Fonts::normal9();
        part.alignment = Qt::AlignLeft | Qt::AlignTop;
        // The margin above the body is not counted in `y`, so the request line's offset of 10
        // leaves 5 below the body.
        y += height;
        parts.insert(BodyPart, part);
    }

    if (hasContactRequest(index)) {
        QString text;
        QString icon;
        bool enabled = false;
        // A pending request wins over an existing contact.
        if (index.data(MyZubbModel::IsPendingRole).toBool()) {
            text = tr("Waiting for approval");
            icon = QStringLiteral(":/nuvv_gui/mainwindow/resources/waiting.svg");
        } else if (index.data(MyZubbModel::IsContactRole).toBool()) {
            text = tr("Added to your Contacts");
            icon = QStringLiteral(":/nuvv_gui/widgets/resources/people.svg");
        } else {
            text = tr("Send Contact Request");
            icon = QStringLiteral(":/nuvv_gui/chat_v2/resources/addPeople.svg");
            // Only this state can be clicked. The flag also decides the hover look here, the text
            // mouseMoved() reports and whether a release emits addContactClicked().
            enabled = true;
        }
        QFont font = Fonts::normal9();
        const bool hovered = enabled && m_requestHovered.isValid() && m_requestHovered == index;
        font.setUnderline(hovered);
        const QFontMetricsF metrics(font);
        // Room for rounding: glyphs placed on whole pixels can run past the exact advance.
        const QSizeF textSize(std::ceil(metrics.horizontalAdvance(text)) + 4, metrics.height());
        // The 6 is made up of an inset of 2 at either end and a gap of 2 between icon and text.
        const QSizeF buttonSize(feedIconSize.width() + 6 + textSize.width(),
                                qMax<qreal>(textSize.height(), feedIconSize.height()) + 4);
        // Centred in the space beside the avatar, not in the whole row.
        QRectF button(QPointF(left + (right - left - buttonSize.width()) / 2, y + 10), buttonSize);

        // Built at the origin first; the moves below set the position and keep the size.
        Part iconPart = makePart(RequestIconPart, QRectF(QPointF(), QSizeF(feedIconSize)), feedIcon(icon));
        Part textPart = makePart(RequestTextPart, QRectF(QPointF(), textSize));
        if (rtl) {
            iconPart.rect.moveRight(button.right() - 2);
            textPart.rect.moveLeft(button.left() + 2);
        } else {
            iconPart.rect.moveLeft(button.left() + 2);
            textPart.rect.moveRight(button.right() - 2);
        }
        iconPart.rect.moveTop(button.center().y() - iconPart.rect.height() / 2);
        textPart.rect.moveTop(button.center().y() - textPart.rect.height() / 2);
        textPart.text = text;
        textPart.font = font;
        textPart.color = !enabled ? QColor(Qt::gray) : hovered ? QColor("#3f48cc") : QColor("#df0074");
        textPart.alignment = Qt::AlignCenter;
        textPart.enabled = enabled;
        parts.insert(RequestIconPart, iconPart);
        parts.insert(RequestTextPart, textPart);
    }
    return parts;
}

void MyZubbDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    // Under a right-to-left direction drawText() takes AlignLeft as the right side, so the parts
    // need no mirrored alignment.
    painter->setLayoutDirection(option.direction);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter->setClipRect(option.rect);

    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? QPen(QColor("#44aee3")) : QPen(Qt::transparent));
    painter->setBrush(QColor(selected ? "#ebf5f9" : "#ededed"));
    // One pixel wider on each side puts the outline's vertical edges outside the clip, so no lines
    // show at the row's sides.
    painter->drawRect(option.rect.adjusted(-1, 0, 1, 0));

    const Parts parts = layoutRow(option.rect, index);
    for (const Part& part : parts) {
        // The source rectangle is the whole pixmap in its own pixels, so it is scaled to fit the
        // part whatever its resolution.
        if (!part.pixmap.isNull())
            painter->drawPixmap(part.rect, part.pixmap, QRectF(part.pixmap.rect()));
        if (part.text.isEmpty())
            continue;
        if (part.type == BodyPart) {
            // Laid out again because the shared document may hold another row by now; if it still
            // holds this one, the call costs nothing.
            QTextDocument* document = laidOutBody(part.text, part.rect.width());
            painter->save();
            // drawContents() draws from the document's origin, so the painter is moved to the
            // body's corner and restored for the parts that follow.
            painter->translate(part.rect.topLeft());
            document->drawContents(painter);
            painter->restore();
        } else {
            painter->setPen(part.color);
            painter->setFont(part.font);
            painter->drawText(part.rect, part.alignment | Qt::TextDontClip, part.text);
        }
    }

    // A selected row has its outline instead of this divider.
    if (!selected) {
        painter->setPen(Qt::lightGray);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }
    painter->restore();
}

// Needs the real row width in option.rect, since the body's height depends on where it wraps.
QSize MyZubbDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = option.rect.width();
    const QSizeF avatar = sizeRole(index, MyZubbModel::AvatarSizeRole);
    const QSizeF feather = sizeRole(index, MyZubbModel::LevelPixmapSizeRole);
    const qreal avatarWidth = avatar.isValid() ? avatar.width() : 0;
    const qreal featherSpace = feather.isValid() && !feather.isEmpty() ? feather.width() + margin : 0;
    // The 15 is the avatar's outer margin plus the two around the body. For the row of 300 with an
    // avatar of 40 and a feather of 20 this gives 300 - 15 - 40 - 25 = 220, the width layoutRow()
    // uses. Without an avatar it is 5 less than there, so the text is measured no lower than it is
    // drawn.
    const QTextDocument* body = laidOutBody(index.data(MyZubbModel::BodyRole).toString(),
                                            qMax<qreal>(0, width - 15 - avatarWidth - featherSpace));
    // With a body of 30 and a title line of 16 the sum is 30 + 5 + 16 = 51, and 61 with the final
    // 10. layoutRow() ends that body at 5 + 16 + 5 + 30 = 56, which leaves 5 below it.
    qreal height = qMax(feather.isValid() ? feather.height() : 0.0, body->size().height()) + margin
                   + lineHeight(Fonts::bold10());
    // Room for the request button: its line, 4 of padding and a margin. With a line of 16 the
    // example grows from 61 to 86, and the button ends at 81.
    if (hasContactRequest(index))
        height += lineHeight(Fonts::normal9()) + margin + 4;
    return QSize(width, int(std::ceil(qMax(avatar.isValid() ? avatar.height() : 0.0, height) + 10)));
}

// Without an editor a row cannot be edited in place.
QWidget* MyZubbDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;
}

bool MyZubbDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    // Moves with no button held arrive only if the view has mouse tracking on.
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);

    auto* mouse = static_cast<QMouseEvent*>(event);
    const Parts parts = layoutRow(option.rect, index);
    // 0 stands for a position outside every part, so no part type may use that value.
    int hit = 0;
    for (const Part& part : parts) {
        if (part.rect.contains(mouse->localPos())) {
            hit = part.type;
            break;
        }
    }

    if (event->type() == QEvent::MouseMove) {
        // Links lie inside the body, so each move over it looks up the anchor again and reports
        // it; an empty one means plain text under the mouse. The position is taken relative to the
        // body's corner, where paint() puts the document's origin.
        if (hit == BodyPart) {
            const Part& body = parts[BodyPart];
            m_bodyHovered = index;
            emit linkHovered(index, anchorAt(body, mouse->localPos() - body.rect.topLeft()));
        } else {
            mouseMoved(parts, hit, index);
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    // Releases of other buttons are left to the view.
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QString jid = index.data(MyZubbModel::UserRole).toString();
    switch (hit) {
    case AvatarPart:
        emit avatarClicked(jid);
        break;
    case BodyPart: {
        const Part& body = parts[BodyPart];
        const QString anchor = anchorAt(body, mouse->localPos() - body.rect.topLeft());
        if (!anchor.isEmpty())
            emit linkClicked(jid, anchor);
        break;
    }
    case FeatherPart:
        emit featherClicked(jid, index.data(MyZubbModel::LevelRole).toString());
        break;
    case ClosePart:
        // The creation value is what tells the receiver which notification to remove.
        emit removeNotification(index.data(MyZubbModel::CreatedRole).toLongLong());
        break;
    case RequestTextPart:
        if (parts[RequestTextPart].enabled)
            emit addContactClicked(jid);
        break;
    default:
        break;
    }
    // A left release is consumed even where it hit nothing that reacts.
    event->accept();
    return true;
}

// Handles moves outside the body. Entering a part is signalled once, when its hover index changes,
// and not again for each move within it. A position on none of the three parts clears the hover
// indexes still set and signals for each, with an empty text for links.
void MyZubbDelegate::mouseMoved(const Parts& parts, int hit, const QModelIndex& index)
{
    switch (hit) {
    case AvatarPart:
        if (m_avatarHovered != index) {
            m_avatarHovered = index;
            emit avatarEntered(index.data(MyZubbModel::UserRole).toString());
        }
        return;
    case RequestTextPart:
        if (m_requestHovered != index) {
            m_requestHovered = index;
            const Part& text = parts[RequestTextPart];
            // Text that cannot be clicked reports an empty link, as if nothing were hovered.
            emit linkHovered(index, text.enabled ? text.text : QString());
        }
        return;
    case ClosePart:
        if (m_closeHovered != index) {
            m_closeHovered = index;
            emit closeButtonHovered(index);
        }
        return;
    default:
        break;
    }
    if (m_bodyHovered.isValid()) {
        m_bodyHovered = QPersistentModelIndex();
        emit linkHovered(index, QString());
    }
    if (m_requestHovered.isValid()) {
        m_requestHovered = QPersistentModelIndex();
        emit linkHovered(index, QString());
    }
    if (m_avatarHovered.isValid()) {
        m_avatarHovered = QPersistentModelIndex();
        emit avatarExited(index.data(MyZubbModel::UserRole).toString());
    }
    if (m_closeHovered.isValid()) {
        m_closeHovered = QPersistentModelIndex();
        emit closeButtonHovered(index);
    }
}

QString MyZubbDelegate::anchorAt(const Part& body, const QPointF& position) const
{
    return laidOutBody(body.text, body.rect.width())->documentLayout()->anchorAt(position);
}

// Returns the one shared document, loaded and wrapped as asked. The pointer's content holds only
// until a call with another text or width, so callers use it at once and do not keep it.
QTextDocument* MyZubbDelegate::laidOutBody(const QString& html, qreal width) const
{
    // Painting, sizing and the mouse ask for the same row again and again; a long body
    // costs a visible pause on each layout.
    if (html != m_documentHtml || m_documentHtml.isNull()) {
        // A null m_documentHtml means nothing was loaded yet. It is tested apart because QString
        // treats null and empty as equal.
        m_document->setHtml(html);
        m_documentHtml = html;
        // Callers limit their widths to 0 or more, so -1 matches none of them and the new text
        // gets its width set below.
        m_documentWidth = -1;
    }
    if (width != m_documentWidth) {
        m_document->setTextWidth(width);
        m_documentWidth = width;
    }
    return m_document;
}

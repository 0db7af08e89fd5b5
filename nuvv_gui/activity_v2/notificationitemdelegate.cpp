#include "activity_v2/notificationitemdelegate.h"

#include "activity_v2/notificationsview.h"
#include "activity_v2/rowplacement.h"
#include "factory.h"
#include "textmarkup/emoticonanimationdriver.h"
#include "textmarkup/syntaxhighlighter.h"
#include "util/fonts.h"
#include "util/logicalsize.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>
#include <cmath>

namespace {

const QColor notificationBackground(0xED, 0xED, 0xED);
const QColor notificationForeground(0x1a, 0x1a, 0x1a);

qreal singleLineHeight(const QString& text, const QFont& font)
{
    return QFontMetricsF(font).boundingRect(text).height();
}

QColor notificationRoleColor(const QModelIndex& index, int role, const QColor& fallback)
{
    const QVariant value = index.data(role);
    const QColor color = value.value<QColor>();
    return value.isValid() && color.isValid() ? color : fallback;
}

// The width the rows are laid out in: the row's own, else the list's.
qreal notificationRowWidth(const QStyleOptionViewItem& option)
{
    if (option.rect.width() > 0)
        return option.rect.width();
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    return view ? qMax(view->viewport()->width(), 240) : 240;
}

} // namespace

NotificationItemDelegate::NotificationItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    Factory* factory = Factory::instance();
    m_driver = new EmoticonAnimationDriver(factory ? factory->emoticonController() : nullptr, this);
    m_documents.setMaxCost(2 * NotificationsView::maximumRows);
}

QTextDocument* NotificationItemDelegate::document(const QString& text, const QFont& font, qreal width) const
{
    const QString key = font.key() + QLatin1Char('\n') + text;
    QTextDocument* document = m_documents.object(key);
    if (!document) {
        document = new QTextDocument(const_cast<NotificationItemDelegate*>(this));
        document->setUndoRedoEnabled(false);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        document->setDefaultTextOption(option);
        document->setUseDesignMetrics(true);
        document->setDocumentMargin(0);
        document->setDefaultFont(font);
        new SyntaxHighlighter(SyntaxHighlighter::HighlightLinks | SyntaxHighlighter::HighlightEmoticons
                                  | SyntaxHighlighter::HighlightEmoji,
                              document, m_driver);
        document->setPlainText(text);
        m_documents.insert(key, document);
    }
    // Setting even the same width lays the whole text out again.
    if (document->textWidth() != width)
        document->setTextWidth(width);
    return document;
}

qreal NotificationItemDelegate::partHeight(int partId, const QString& text, const QFont& font, qreal width) const
{
    const qreal line = singleLineHeight(text, font);
    if (partId != TextPart)
        return line;
    const QTextDocument* laidOut = document(text, font, width);
    return qMin(3 * line, laidOut->size().height() + 2 * laidOut->documentMargin());
}

NotificationItemDelegate::ItemParts NotificationItemDelegate::layoutParts(const QStyleOptionViewItem& option,
                                                                          const QModelIndex& index) const
{
    ItemParts parts;
    QRectF row = option.rect;
    row.setWidth(notificationRowWidth(option));
    const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
    qreal left = row.left();
    qreal right = row.right();
    qreal y = row.top() + 5;

    if (m_partMask & AvatarPart) {
        const QPixmap pixmap = index.data(NotificationsView::PixmapRole).value<QPixmap>();
        if (!pixmap.isNull()) {
            QRectF avatar(QPointF(), Util::logicalSize(pixmap));
            RowPlacement::placeOnNearSide(row, rtl, &avatar, &left, &right);
            parts.insert(AvatarPart, ItemPart{avatar, pixmap, QString(), QFont(), AvatarPart});
        }
    }

    const QRectF content(QPointF(left + 5, row.top() + 5), QPointF(right - 5, row.bottom() - 5));
    if (!(m_partMask & (TitlePart | SubtitlePart | TextPart)))
        return parts;
    const QString title = index.data(NotificationsView::TitleRole).toString();
    const QString subtitle = index.data(NotificationsView::SubtitleRole).toString();
    const QString text = index.data(NotificationsView::TextRole).toString();
    const auto addLine = [&](int id, const QString& line, const QFont& font) {
        if (!(m_partMask & id) || line.isEmpty())
            return;
        const qreal height = partHeight(id, line, font, content.width());
        parts.insert(id, ItemPart{QRectF(content.left(), y, content.width(), height), QPixmap(), line, font, id});
        y += height;
    };
    addLine(TitlePart, title, Fonts::bold9());
    addLine(SubtitlePart, subtitle, Fonts::bold8());
    if ((m_partMask & TextPart) && !text.isEmpty()) {
        const QFont font = Fonts::normal8();
        QRectF part(content.left(), y, content.width(), partHeight(TextPart, text, font, content.width()));
        if (title.isEmpty() && subtitle.isEmpty())
            part.moveCenter(QPointF(part.center().x(), content.center().y()));
        parts.insert(TextPart, ItemPart{part, QPixmap(), text, font, TextPart});
    }
    return parts;
}

QSize NotificationItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    const QString title = index.data(NotificationsView::TitleRole).toString();
    const QString subtitle = index.data(NotificationsView::SubtitleRole).toString();
    const QString text = index.data(NotificationsView::TextRole).toString();
    const QPixmap pixmap = index.data(NotificationsView::PixmapRole).value<QPixmap>();
    qreal left = 0;
    if (!pixmap.isNull())
        left = 5 + Util::logicalSize(pixmap).width();
    const qreal contentWidth = notificationRowWidth(option) - left - 10;
    qreal height = 10;
    if (!title.isEmpty())
        height += partHeight(TitlePart, title, Fonts::bold9(), contentWidth);
    if (!subtitle.isEmpty())
        height += partHeight(SubtitlePart, subtitle, Fonts::bold8(), contentWidth);
    if (!text.isEmpty())
        height += partHeight(TextPart, text, Fonts::normal8(), contentWidth);
    if (!pixmap.isNull())
        height = qMax(height, qreal(Util::logicalSize(pixmap).height()));
    return QSize(base.width(), int(std::ceil(height)));
}

void NotificationItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter->setClipRect(option.rect);
    const ItemParts parts = layoutParts(option, index);

    const QColor background = notificationRoleColor(index, Qt::BackgroundRole, notificationBackground);
    const QRect fill = option.rect.adjusted(-1, 0, 1, 0);
    painter->fillRect(fill, background);
    painter->setPen(m_separatorColor);
    painter->drawRect(QRectF(fill).adjusted(0.5, 0.5, -0.5, -0.5));

    const QColor foreground = notificationRoleColor(index, Qt::ForegroundRole, notificationForeground);
    for (const ItemPart& part : parts) {
        switch (part.id) {
        case AvatarPart:
            painter->drawPixmap(part.rect, part.pixmap, QRectF(part.pixmap.rect()));
            break;
        case TitlePart:
        case SubtitlePart: {
            painter->setFont(part.font);
            painter->setPen(foreground);
            const QString elided =
                QFontMetricsF(part.font).elidedText(part.text, Qt::ElideRight, part.rect.width());
            painter->drawText(part.rect, Qt::AlignLeft | Qt::AlignTop, elided);
            break;
        }
        case TextPart:
            paintText(painter, part, foreground, background);
            break;
        default:
            break;
        }
    }
    painter->restore();
}

void NotificationItemDelegate::paintText(QPainter* painter, const ItemPart& part, const QColor& color,
                                         const QColor& background) const
{
    const QTextDocument* laidOut = document(part.text, part.font, part.rect.width());
    painter->save();
    painter->translate(part.rect.topLeft());
    const QRectF clip(QPointF(), part.rect.size());
    painter->setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, color);
    laidOut->documentLayout()->draw(painter, context);
    if (laidOut->size().height() > part.rect.height()) {
        // The text goes on below the part: it fades out into the row.
        const qreal line = QFontMetricsF(part.font).lineSpacing();
        const QRectF strip(0, clip.height() - line, clip.width(), line);
        QLinearGradient gradient(strip.topLeft(), strip.bottomLeft());
        QColor transparent = background;
        transparent.setAlpha(0);
        QColor half = background;
        half.setAlpha(102);
        gradient.setColorAt(0, transparent);
        gradient.setColorAt(0.5, half);
        gradient.setColorAt(1, background);
        painter->fillRect(strip, gradient);
    }
    painter->restore();
}

QWidget* NotificationItemDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;
}

NotificationItemDelegate::ItemPart NotificationItemDelegate::hitTest(const QStyleOptionViewItem& option,
                                                                     const QPoint& pos,
                                                                     const QModelIndex& index) const
{
    const ItemParts parts = layoutParts(option, index);
    for (const ItemPart& part : parts) {
        if (part.rect.contains(pos))
            return part;
    }
    return ItemPart();
}

QString NotificationItemDelegate::anchorAt(const ItemPart& part, const QPointF& pos) const
{
    if (part.id != TextPart)
        return QString();
    return document(part.text, part.font, part.rect.width())->documentLayout()->anchorAt(pos - part.rect.topLeft());
}

bool NotificationItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                           const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->pos();
        const ItemPart part = hitTest(option, pos, index);
        if (part.id == AvatarPart) {
            if (m_avatarIndex != index) {
                m_avatarIndex = index;
                emit avatarEntered(index);
            }
        } else if (part.id == TextPart) {
            const QString link = anchorAt(part, pos);
            if (link != m_hoveredLink || m_linkIndex != index) {
                m_hoveredLink = link;
                m_linkIndex = index;
                emit linkHovered(index, link);
            }
        } else if (!m_hoveredLink.isEmpty()) {
            emit linkHovered(m_linkIndex, QString());
            m_hoveredLink.clear();
            m_linkIndex = QPersistentModelIndex();
        } else if (m_avatarIndex.isValid()) {
            emit avatarExited(m_avatarIndex);
            m_avatarIndex = QPersistentModelIndex();
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->pos();
        const ItemPart part = hitTest(option, pos, index);
        const QString link = part.id == TextPart ? anchorAt(part, pos) : QString();
        if (part.id == AvatarPart)
            emit avatarClicked(index);
        else if (!link.isEmpty())
            emit linkClicked(index, link);
        else if (index.parent().isValid())
            emit itemClicked(index);
        event->accept();
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

#include "graphics/graphicstext.h"

#include "textmarkup/syntaxhighlighter.h"

#include <QCursor>
#include <QAbstractTextDocumentLayout>
#include <QGraphicsSceneHelpEvent>
#include <QGraphicsTextItem>
#include <QHelpEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QVector>
#include <QWidget>

// The text item's own control shows the tool tips of character formats; Qt keeps it private.
#include <QtWidgets/private/qwidgettextcontrol_p.h>

namespace {

const int kTextWidgetHighlights = SyntaxHighlighter::HighlightLinks | SyntaxHighlighter::HighlightEmoticons
    | SyntaxHighlighter::HighlightEmoji | SyntaxHighlighter::AnimateEmoticons;

} // namespace

class TextGraphicsWidget::Private
{
public:
    // The text's size wrapped at `width` (-1: unwrapped). Measuring must not rewrap the
    // shown text: layouts ask sizes for any width at any time. Each rewrap shapes the whole
    // text again, so the sizes are kept until the text, its formats or its font change.
    QSizeF sizeAt(qreal width) const
    {
        for (const QPair<qreal, QSizeF>& known : qAsConst(sizes)) {
            if (known.first == width)
                return known.second;
        }
        const qreal shownWidth = textItem->textWidth();
        QSizeF size;
        if (width == shownWidth) {
            size = textItem->boundingRect().size();
        } else {
            rewrap(width);
            size = textItem->boundingRect().size();
            // Text not placed yet shows nowhere: it keeps the last width asked, which is the
            // one its first place most often has, so that placing it shapes the text no more.
            if (owner->size().width() > 0)
                rewrap(shownWidth);
        }
        // Layouts try a handful of widths; the oldest answer goes first.
        if (sizes.size() == keptSizes)
            sizes.removeFirst();
        sizes.append({width, size});
        return size;
    }

    // Wrapping at another width changes none of the kept sizes.
    void rewrap(qreal width) const
    {
        // The document lays itself out again even for the width it has.
        if (textItem->textWidth() == width)
            return;
        rewrapping = true;
        textItem->setTextWidth(width);
        rewrapping = false;
    }

    // A document's blocks drop their glyphs once laid out, so each paint would shape the
    // text again; a timeline repaints its rows on every scroll step.
    void keepShapes() const
    {
        QTextDocument* document = textItem->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            block.layout()->setCacheEnabled(true);
    }

    // The document was laid out again for another reason: its text, formats or font changed.
    void forgetSizes()
    {
        if (!rewrapping)
            sizes.clear();
    }

    static constexpr int keptSizes = 4;
    const QGraphicsWidget* owner = nullptr;
    QGraphicsTextItem* textItem = nullptr;
    QPointer<QWidgetTextControl> control;
    QPointer<SyntaxHighlighter> highlighter;
    mutable QVector<QPair<qreal, QSizeF>> sizes;
    mutable bool rewrapping = false;
};

TextGraphicsWidget::TextGraphicsWidget(QGraphicsItem* parent)
    : GraphicsWidget(parent)
    , d(std::make_unique<Private>())
{
    d->owner = this;
    d->textItem = new QGraphicsTextItem(this);

    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    QTextDocument* document = d->textItem->document();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    option.setTextDirection(Qt::LeftToRight);
    document->setDefaultTextOption(option);
    document->setDocumentMargin(0);
    connect(document->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] { d->forgetSizes(); });

    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);

    d->control = d->textItem->findChild<QWidgetTextControl*>();
    if (d->control) {
        QPalette palette = d->control->palette();
        const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
        palette.setColor(QPalette::Highlight, highlight);
        palette.setColor(QPalette::HighlightedText, Qt::white);
        d->control->setPalette(palette);
        connect(d->control.data(), &QWidgetTextControl::selectionChanged, this, &TextGraphicsWidget::selectionChanged);
        d->control->setOpenExternalLinks(true);
        connect(d->control.data(), &QWidgetTextControl::linkHovered, this, [this](const QString& link) {
            setCursor(link.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        });
    }
    setCursor(Qt::IBeamCursor);
}

TextGraphicsWidget::~TextGraphicsWidget() = default;

QGraphicsTextItem* TextGraphicsWidget::textItem() const
{
    return d->textItem;
}

void TextGraphicsWidget::setHtml(const QString& html)
{
    d->textItem->setHtml(html);
    d->keepShapes();
    updateGeometry();
}

void TextGraphicsWidget::setPlainText(const QString& text)
{
    // Formatting of the previous content must not carry over to the new text.
    if (d->control)
        d->control->setCurrentCharFormat(QTextCharFormat());
    d->textItem->setPlainText(text);
    d->keepShapes();
    updateGeometry();
}

void TextGraphicsWidget::setTextFont(const QFont& font)
{
    if (font == d->textItem->font())
        return;
    d->textItem->setFont(font);
    updateGeometry();
}

void TextGraphicsWidget::setDefaultTextColor(const QColor& color)
{
    d->textItem->setDefaultTextColor(color);
}

void TextGraphicsWidget::setTextInteractionFlags(Qt::TextInteractionFlags flags)
{
    d->textItem->setTextInteractionFlags(flags);
    // The text item never takes the focus: keys belong to the timeline.
    d->textItem->setFlag(QGraphicsItem::ItemIsFocusable, false);
}

QTextCursor TextGraphicsWidget::textCursor() const
{
    return d->textItem->textCursor();
}

void TextGraphicsWidget::select(int from, int to)
{
    QTextCursor cursor = d->textItem->textCursor();
    cursor.beginEditBlock();
    cursor.setPosition(from);
    if (to < 0)
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    else
        cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.endEditBlock();
    d->textItem->setTextCursor(cursor);
}

void TextGraphicsWidget::clearSelection()
{
    QTextCursor cursor = d->textItem->textCursor();
    cursor.clearSelection();
    d->textItem->setTextCursor(cursor);
}

QTextCursor TextGraphicsWidget::cursorForPosition(const QPointF& scenePos, Qt::HitTestAccuracy accuracy) const
{
    QTextDocument* document = d->textItem->document();
    const int position = document->documentLayout()->hitTest(d->textItem->mapFromScene(scenePos), accuracy);
    QTextCursor cursor(document);
    cursor.setPosition(qMax(position, 0));
    return cursor;
}

void TextGraphicsWidget::setAnimationDriver(EmoticonAnimationDriver* driver)
{
    if (d->highlighter) {
        delete d->highlighter;
        d->textItem->removeEventFilter(this);
    }
    if (driver) {
        d->highlighter = new SyntaxHighlighter(kTextWidgetHighlights, d->textItem->document(), driver);
        d->textItem->installEventFilter(this);
    }
    updateGeometry();
}

SyntaxHighlighter* TextGraphicsWidget::highlighter() const
{
    return d->highlighter;
}

void TextGraphicsWidget::setHighlightRange(int position, int length, const QTextCharFormat& format)
{
    if (d->highlighter)
        d->highlighter->setHighlight(position, length, format);
}

bool TextGraphicsWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->textItem && event->type() == QEvent::GraphicsSceneHelp && d->highlighter && d->control) {
        auto* help = static_cast<QGraphicsSceneHelpEvent*>(event);
        QHelpEvent toolTip(QEvent::ToolTip, d->textItem->mapFromScene(help->scenePos()).toPoint(),
                           help->screenPos());
        d->control->processEvent(&toolTip, QPointF(), nullptr);
        // A shown tool tip stops the scene's own help handling.
        help->setAccepted(toolTip.isAccepted());
        return toolTip.isAccepted();
    }
    return GraphicsWidget::eventFilter(watched, event);
}

void TextGraphicsWidget::advance(int phase)
{
    if (phase != 0 && d->highlighter && d->highlighter->hasAnimatedEmoticons())
        d->textItem->update();
}

QSizeF TextGraphicsWidget::sizeHint(Qt::SizeHint which, const QSizeF& constraint) const
{
    const qreal width = constraint.width();
    switch (which) {
    case Qt::MinimumSize:
        // Asked without a width, the height is open: the geometry a layout gives is checked
        // against this answer, and the layout sizes the text by the width it gives.
        return {0, width < 0 ? 0 : d->sizeAt(width).height()};
    case Qt::PreferredSize:
        return d->sizeAt(width);
    case Qt::MaximumSize:
        // No wider than the text unwrapped, so that a bubble hugs a short message.
        return {d->sizeAt(-1).width(), width < 0 ? QWIDGETSIZE_MAX : d->sizeAt(width).height()};
    default:
        return constraint;
    }
}

void TextGraphicsWidget::setGeometry(const QRectF& rect)
{
    prepareGeometryChange();
    GraphicsWidget::setGeometry(rect);
    // The text wraps at the width the layout gives. Its height is not pinned here: layouts
    // ask it for each width they try, and a pinned one would hold the former width's.
    d->rewrap(size().width());
}

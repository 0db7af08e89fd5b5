/*
 * Paints a button whose look is picked by one state number worked out from the enabled, checked,
 * pressed and hovered flags. The mouse and hover handlers change those flags, emit the signals and
 * ask for a repaint; paint() then looks up colours, gradient and icon for the current state,
 * falling back to the Normal entry. Setters that alter the room needed also call updateGeometry(),
 * so that the layout asks sizeHint() again. sizeHint() and paint() measure text with the same
 * fonts and flags and have to be changed together.
 */
#include "graphics/graphicsbutton.h"

#include "widgets/alignrect.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

// The secondary font starts as a copy of the widget's font and is changed only by
// setSecondaryFont(). It is declared before the metrics, which are built from it.
GraphicsButton::GraphicsButton(QGraphicsItem* parent)
    : GraphicsWidget(parent)
    , m_secondaryFont(font())
    , m_secondaryMetrics(m_secondaryFont)
{
    setAcceptHoverEvents(true);
    // Without it the base press handling ignores the press and the release never arrives.
    setFlag(QGraphicsItem::ItemIsSelectable);
}

// The pointer leads into the map itself, so it must not be kept across a change to that map.
template <typename T>
const T* GraphicsButton::find(const QMap<int, T>& map, int state)
{
    auto it = map.constFind(state);
    if (it == map.constEnd())
        it = map.constFind(Normal);
    return it != map.constEnd() ? &*it : nullptr;
}

// With neither entry present, an icon comes out null, and its null pixmap tells sizeHint() and
// paint() that there is no icon.
template <typename T>
T GraphicsButton::lookup(const QMap<int, T>& map, int state)
{
    const T* value = find(map, state);
    return value ? *value : T();
}

// Overwrites whatever single states were given before, so a state's own value has to be set after
// the common one. It only repaints; a caller whose value affects the size must call
// updateGeometry() itself.
template <typename T>
void GraphicsButton::setForAllStates(QMap<int, T>& map, const T& value)
{
    for (int state = Normal; state < StateCount; ++state)
        map.insert(state, value);
    update();
}

QString GraphicsButton::text() const
{
    return m_text;
}

void GraphicsButton::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QString GraphicsButton::secondaryText() const
{
    return m_secondaryText;
}

void GraphicsButton::setSecondaryText(const QString& text)
{
    if (text == m_secondaryText)
        return;
    m_secondaryText = text;
    updateGeometry();
    update();
}

void GraphicsButton::setSecondaryFont(const QFont& font)
{
    if (font == m_secondaryFont)
        return;
    m_secondaryFont = font;
    // The metrics do not follow the font by themselves, and both the size hint and the painting
    // measure the second text with them.
    m_secondaryMetrics = QFontMetricsF(font);
    updateGeometry();
    update();
}

void GraphicsButton::setBorderColor(int state, const QColor& color)
{
    // A missing key and a stored default colour both read as an invalid QColor, hence the
    // contains() test: a stored entry stops the fallback to Normal, a missing one does not.
    if (m_borderColors.contains(state) && m_borderColors.value(state) == color)
        return;
    m_borderColors.insert(state, color);
    update();
}

void GraphicsButton::setBorderColor(const QColor& color)
{
    setForAllStates(m_borderColors, color);
}

void GraphicsButton::setBackgroundColor(int state, const QColor& color)
{
    // A state has an entry in the colour map or in the gradient map, not in both. The same colour
    // is therefore still a change while a gradient is stored for the state.
    if (m_backgroundColors.contains(state) && m_backgroundColors.value(state) == color
        && !m_backgroundGradients.contains(state))
        return;
    m_backgroundColors.insert(state, color);
    m_backgroundGradients.remove(state);
    update();
}

void GraphicsButton::setBackgroundColor(const QColor& color)
{
    // paint() prefers a gradient to a colour, so one left behind would hide the new colour.
    m_backgroundGradients.clear();
    setForAllStates(m_backgroundColors, color);
}

void GraphicsButton::setBackgroundGradient(int state, const QGradient& gradient)
{
    if (m_backgroundGradients.contains(state) && m_backgroundGradients.value(state) == gradient
        && !m_backgroundColors.contains(state))
        return;
    // The map holds the QGradient base by value. That loses nothing, since Qt's linear, radial and
    // conical gradients keep their data in the base class.
    m_backgroundGradients.insert(state, gradient);
    m_backgroundColors.remove(state);
    update();
}

void GraphicsButton::setTextColor(int state, const QColor& color)
{
    if (m_textColors.contains(state) && m_textColors.value(state) == color)
        return;
    m_textColors.insert(state, color);
    update();
}

void GraphicsButton::setTextColor(const QColor& color)
{
    setForAllStates(m_textColors, color);
}

void GraphicsButton::setSecondaryTextColor(const QColor& color)
{
    setForAllStates(m_secondaryTextColors, color);
}

void GraphicsButton::setIcon(int state, const QIcon& icon)
{
    // QIcon has no equality operator; equal cache keys mean the same icon contents.
    if (m_icons.contains(state) && m_icons.value(state).cacheKey() == icon.cacheKey())
        return;
    m_icons.insert(state, icon);
    // An icon takes room beside the text.
    updateGeometry();
    update();
}

void GraphicsButton::setIcon(const QIcon& icon)
{
    setForAllStates(m_icons, icon);
    // setForAllStates() has only asked for a repaint, but an icon can change the size too.
    updateGeometry();
}

void GraphicsButton::setIconSize(const QSize& size)
{
    if (size == m_iconSize)
        return;
    m_iconSize = size;
    updateGeometry();
    update();
}

void GraphicsButton::setIconPosition(const IconPosition& position)
{
    if (position == m_iconPosition)
        return;
    m_iconPosition = position;
    updateGeometry();
    update();
}

// Alignment moves the contents inside the button without changing the room they need, so a repaint
// is enough.
void GraphicsButton::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    update();
}

void GraphicsButton::setBorderWidth(int width)
{
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    updateGeometry();
    update();
}

void GraphicsButton::setSpacing(int spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    updateGeometry();
    update();
}

void GraphicsButton::setCornerRadius(int radius)
{
    m_cornerRadius = radius;
    update();
}

void GraphicsButton::setFlat(bool flat)
{
    if (flat == m_flat)
        return;
    m_flat = flat;
    updateGeometry();
    update();
}

bool GraphicsButton::isFlat() const
{
    return m_flat;
}

bool GraphicsButton::isCheckable() const
{
    return m_checkable;
}

// Leaves m_checked as it is; state() and sizeHint() test both flags, so a checked mark has no
// effect on them while the button is not checkable.
void GraphicsButton::setCheckable(bool checkable)
{
    m_checkable = checkable;
}

bool GraphicsButton::isChecked() const
{
    return m_checked;
}

// Does nothing on a button that is not checkable, so setCheckable(true) has to come first.
// toggled() is emitted only for a real change.
void GraphicsButton::setChecked(bool checked)
{
    if (!m_checkable || checked == m_checked)
        return;
    m_checked = checked;
    emit toggled(m_checked);
    update();
}

// Disabled outranks checked, checked outranks pressed, and pressed outranks hovered. A checked
// button held down under the mouse is therefore CheckedHovered, not Pressed.
GraphicsButton::State GraphicsButton::state() const
{
    const bool checked = m_checkable && m_checked;
    if (!isEnabled())
        return checked ? CheckedDisabled : Disabled;
    if (checked)
        return m_hovered ? CheckedHovered : Checked;
    if (m_pressed)
        return Pressed;
    return m_hovered ? Hovered : Normal;
}

int GraphicsButton::textFlags() const
{
    return Qt::TextSingleLine | int(m_alignment);
}

// With the default spacing of 4, a 24 x 24 icon and a 75 x 23 text need 103 x 24 side by side and
// 75 x 51 stacked.
QSizeF GraphicsButton::combined(const QSizeF& iconArea, const QSizeF& text) const
{
    if (m_iconPosition == IconLeft || m_iconPosition == IconRight)
        return {iconArea.width() + m_spacing + text.width(), qMax(iconArea.height(), text.height())};
    return {qMax(iconArea.width(), text.width()), iconArea.height() + m_spacing + text.height()};
}

// Minimum and preferred size are the same, so a layout that keeps to the minimum does not squeeze
// the text. Other hints get a fixed 1000 x 1000.
QSizeF GraphicsButton::sizeHint(Qt::SizeHint which, const QSizeF& constraint) const
{
    Q_UNUSED(constraint)
    if (which != Qt::MinimumSize && which != Qt::PreferredSize)
        return {1000, 1000};

    int iconState = Normal;
    if (!isEnabled())
        iconState = Disabled;
    else if ((m_checkable && m_checked) || m_pressed)
        iconState = Checked;

    const int flags = textFlags();
    // An empty text is measured as four letters, so the button keeps a usable height and width.
    // The 75 x 23 floor applies to the text alone, before an icon area is added.
    QSizeF size = QFontMetricsF(font()).size(flags, m_text.isEmpty() ? QStringLiteral("XXXX") : m_text);
    size = size.expandedTo(QSizeF(75, 23));

    // The pixmap only tells whether there is an icon; the room reserved is m_iconSize, even if the
    // pixmap comes out smaller.
    const QPixmap pixmap = lookup(m_icons, iconState).pixmap(m_iconSize);
    if (!pixmap.isNull())
        size = combined(m_iconSize, size);
    else if (!m_secondaryText.isEmpty())
        size = combined(m_secondaryMetrics.size(flags, m_secondaryText), size);

    qreal left = 0, top = 0, right = 0, bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    // Margins and border are added on both sides: 103 x 24 of contents with a border of 1 and no
    // margins gives 105 x 26.
    return size + QSizeF(left + right + 2 * m_borderWidth, top + bottom + 2 * m_borderWidth);
}

void GraphicsButton::changeEvent(QEvent* event)
{
    // The text is measured in the widget's font: a hint taken before a font change is stale.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    GraphicsWidget::changeEvent(event);
}

// Works in three steps: lay out the icon area and the text, draw the background unless the button
// is flat, then draw the contents clipped to the inside of the border. The state is read once, so
// all parts use the same one.
void GraphicsButton::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    const int current = state();
    const QRectF content = contentsRect().adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    const QPixmap pixmap = lookup(m_icons, current).pixmap(m_iconSize, QIcon::Normal, QIcon::Off);
    const int flags = textFlags();

    QSizeF iconAreaSize;
    if (!pixmap.isNull())
        iconAreaSize = m_iconSize;
    else if (!m_secondaryText.isEmpty())
        iconAreaSize = m_secondaryMetrics.size(flags, m_secondaryText);
    const QSizeF textSize = QFontMetricsF(font()).size(flags, m_text);

    QRectF textRect = content;
    QRectF iconRect;
    if (!pixmap.isNull() || !m_secondaryText.isEmpty()) {
        // The block holds icon area, gap and text as one unit. Along their common axis it has the
        // measured length, across it at least that of the content. A 24 wide icon, a gap of 4 and
        // a 60 wide text make it 88 wide.
        QRectF block = content;
        const bool horizontal = m_iconPosition == IconLeft || m_iconPosition == IconRight;
        if (horizontal) {
            block.setWidth(textSize.width() + iconAreaSize.width() + m_spacing);
            block.setHeight(qMax(content.height(), iconAreaSize.height()));
        } else {
            block.setWidth(qMax(content.width(), iconAreaSize.width()));
            block.setHeight(textSize.height() + iconAreaSize.height() + m_spacing);
        }
        alignRect(m_alignment, content, &block);

        QRectF iconArea;
        // Cuts the block in two with the spacing between. For IconLeft with a 24 wide icon, the
        // text starts 24 + 4 = 28 from the block's left edge, as QRectF::topRight() lies at x plus
        // width.
        switch (m_iconPosition) {
        case IconAbove:
            iconArea = QRectF(block.topLeft(), QSizeF(block.width(), iconAreaSize.height()));
            textRect = QRectF(iconArea.bottomLeft() + QPointF(0, m_spacing), QSizeF(block.width(), textSize.height()));
            break;
        case IconLeft:
            iconArea = QRectF(block.topLeft(), QSizeF(iconAreaSize.width(), block.height()));
            textRect = QRectF(iconArea.topRight() + QPointF(m_spacing, 0), QSizeF(textSize.width(), block.height()));
            break;
        case IconRight:
            textRect = QRectF(block.topLeft(), QSizeF(textSize.width(), block.height()));
            iconArea = QRectF(textRect.topRight() + QPointF(m_spacing, 0), QSizeF(iconAreaSize.width(), block.height()));
            break;
        case IconBelow:
            textRect = QRectF(block.topLeft(), QSizeF(block.width(), textSize.height()));
            iconArea = QRectF(textRect.bottomLeft() + QPointF(0, m_spacing), QSizeF(block.width(), iconAreaSize.height()));
            break;
        }
        // The area can be larger than the icon, for example as tall as the whole content, so the
        // icon is aligned once more inside it.
        iconRect = QRectF(QPointF(), iconAreaSize);
        alignRect(m_alignment, iconArea, &iconRect);
    }

    if (!m_flat) {
        // Never a copy of a default QGradient: Qt leaves its spread unset.
        const QGradient* gradient = find(m_backgroundGradients, current);
        painter->setBrush(gradient && gradient->type() != QGradient::NoGradient
                              ? QBrush(*gradient)
                              : QBrush(lookup(m_backgroundColors, current)));
        // A QPen of width 0 still draws a one-pixel line, so no border needs Qt::NoPen.
        if (m_borderWidth == 0)
            painter->setPen(Qt::NoPen);
        else
            painter->setPen(QPen(lookup(m_borderColors, current), m_borderWidth));
        painter->setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the outline. At width 1 the inset is 1.5, and the line covers 1 to
        // 2 from the edge, a whole pixel that antialiasing does not smear.
        const qreal inset = m_borderWidth == 0 ? 0.0 : m_borderWidth + 0.5;
        painter->drawRoundedRect(rect().adjusted(inset, inset, -inset, -inset), m_cornerRadius, m_cornerRadius,
                                 Qt::AbsoluteSize);
    }

    // Replaces the clip the painter came with, until restore() brings it back.
    painter->setClipRect(content, Qt::ReplaceClip);
    // Texts are clipped to the content only: a paint device of another resolution than the
    // measuring one draws them a little wider than measured.
    const int drawFlags = flags | Qt::TextDontClip;
    if (!m_secondaryText.isEmpty()) {
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(m_secondaryFont);
        painter->setPen(lookup(m_secondaryTextColors, current));
        painter->drawText(iconRect, drawFlags, m_secondaryText);
    } else if (!pixmap.isNull()) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->drawPixmap(iconRect, pixmap, QRectF(pixmap.rect()));
    }
    if (!m_text.isEmpty()) {
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(font());
        painter->setPen(lookup(m_textColors, current));
        painter->drawText(textRect, drawFlags, m_text);
    }
    painter->restore();
}

void GraphicsButton::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    // The flag is set before the signal, so a slot that asks state() already gets the hovered one.
    m_hovered = true;
    emit hovered();
    update();
    GraphicsWidget::hoverEnterEvent(event);
}

void GraphicsButton::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    m_hovered = false;
    update();
    GraphicsWidget::hoverLeaveEvent(event);
}

void GraphicsButton::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    m_pressed = true;
    emit pressed();
    update();
    GraphicsWidget::mousePressEvent(event);
}

// The order is toggled(), clicked(), released(), and clicked() carries the state after the toggle.
// The object is still used after these signals, so a slot that wants to remove the button has to
// use deleteLater().
void GraphicsButton::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_checkable) {
        m_checked = !m_checked;
        emit toggled(m_checked);
    }
    // The release counts wherever the mouse is let go: the grabbing button gets it.
    if (m_pressed) {
        // Cleared before clicked(), so slots no longer see the button as pressed.
        m_pressed = false;
        emit clicked(m_checked);
    }
    emit released();
    update();
    GraphicsWidget::mouseReleaseEvent(event);
}

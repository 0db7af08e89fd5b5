/*
 * Draws and measures a push button whose colours, gradients and icons sit in hash tables keyed by
 * state. Each constructor goes through initialise(), which fills the tables from a preset, and
 * setters then change single entries or whole tables. event() tracks hover, keyboard focus and the
 * menu zone; paintState() turns the hover flag and the button's own flags into one state, and
 * paintEvent() looks up what to draw for it. Clicks and hover are tested against the same outline,
 * while presses in the menu zone leave the normal click path and are reported through
 * menuClicked().
 */
#include "widgets/button.h"

#include "widgets/alignrect.h"
#include "widgets/widgetresources.h"
#include "widgets/widgetutils.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include <cmath>

const QSize Button::arrowSize(8, 5);

namespace {

// Twice the width of arrowSize, which leaves 4 pixels on either side of the 8-pixel arrow; the two
// have to change together.
const int menuZoneWidth = 2 * 8;
// The six states paintState() can return. A state missing here would be skipped by
// setForAllStates() and fall back to Normal in lookUp().
const int allStates[] = {Button::Normal, Button::Hover, Button::Disabled, Button::Pressed, Button::CheckedHover,
                         Button::CheckedDisabled};

// One row of preset colours. CheckedHover and CheckedDisabled have no fields: applyPreset() leaves
// them with the normal border and background.
struct Preset
{
    QColor border;
    QColor background;
    QColor hoverBorder;
    QColor hoverBackground;
    QColor disabledBorder;
    QColor disabledBackground;
    QColor pressedBorder;
    QColor pressedBackground;
    QColor text;
    QColor disabledText;
};

const Preset* preset(int type)
{
    static const Preset presets[] = {
        {"#ffbf40", "#ffbf40", "#b3862d", "#ffbf40", "#f7ca6b", "#f7ca6b", "#f7ca6b", "#f7ca6b", Qt::black, "#6b6c6c"},
        {"#f70080", "#f70080", "#991758", "#f70080", "#991758", "#991758", "#991758", "#991758", Qt::white, "#d2d2d2"},
        {"#74c31a", "#74c31a", "#4d8211", "#74c31a", "#4d8211", "#4d8211", "#4d8211", "#4d8211", Qt::white, "#d2d2d2"},
        {"#e6394e", "#e6394e", "#992634", "#e6394e", "#992634", "#992634", "#992634", "#992634", Qt::white, "#d2d2d2"},
        {"#c4c9d3", "#f9f9f9", "#c4c9d3", "#e6e6e6", "#d2d2d2", "#d2d2d2", "#c4c9d3", "#d2d2d2", Qt::black, "#6b6c6c"},
        {"#5ac0f2", "#5ac0f2", "#3c80a1", "#5ac0f2", "#3c80a1", "#3c80a1", "#3c80a1", "#3c80a1", Qt::black, "#d2d2d2"},
        {"#7c3d99", "#7c3d99", "#ce64ff", "#7c3d99", "#72388c", "#72388c", "#72388c", "#72388c", Qt::white, "#d2d2d2"},
    };
    // The type is the row number, so the rows must stay in the order of the ColorType values; with
    // seven rows, -1 and 7 both give null.
    if (type < 0 || type >= int(std::size(presets)))
        return nullptr;
    return &presets[type];
}

// A per-state value: the state's own, else the Normal one, else an empty value.
template<typename T>
T lookUp(const QHash<int, T>& table, Button::State state)
{
    auto it = table.constFind(state);
    if (it != table.constEnd())
        return it.value();
    return table.value(Button::Normal);
}

template<typename T>
void setForAllStates(QHash<int, T>& table, const T& value)
{
    for (int state : allStates)
        table.insert(state, value);
}

} // namespace

Button::Button(const QString& text, ColorType type, QWidget* parent)
    : QPushButton(text, parent)
{
    initialise(QIcon(), type);
}

Button::Button(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    initialise(QIcon(), Grey);
}

Button::Button(QWidget* parent)
    : QPushButton(parent)
{
    initialise(QIcon(), Grey);
}

Button::Button(ColorType type, QWidget* parent)
    : QPushButton(parent)
{
    initialise(QIcon(), type);
}

Button::Button(const QIcon& icon, ColorType type, QWidget* parent)
    : QPushButton(parent)
{
    initialise(icon, type);
}

Button::Button(const QIcon& icon, QWidget* parent)
    : QPushButton(parent)
{
    initialise(icon, Grey);
}

// A null icon leaves the icon table empty. WA_Hover makes Qt send the hover events that event()
// relies on, and the margins set here count in both contentSize() and contentArea().
void Button::initialise(const QIcon& icon, int type)
{
    nuvvWidgetsInitResources();
    if (!icon.isNull())
        setForAllStates(m_icons, icon);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MacNormalSize);
    applyPreset(type);
    update();
    setContentsMargins(10, 5, 10, 5);
    // Registering the class font walks every widget of the program: once per font is enough.
    const QFont current;
    if (QApplication::font("Button") != current)
        QApplication::setFont(current, "Button");
}

void Button::applyPreset(int type)
{
    // Numbers outside the presets leave every colour unset; callers then set their own.
    const Preset* colors = preset(type);
    if (!colors)
        return;
    // The calls that fill all states must come first, or they would wipe out the single entries
    // below. Of the text colours only Disabled differs from the rest.
    setBorderColor(colors->border);
    setBackgroundColor(colors->background);
    m_borderColors.insert(Hover, colors->hoverBorder);
    m_backgroundColors.insert(Hover, colors->hoverBackground);
    m_borderColors.insert(Disabled, colors->disabledBorder);
    m_backgroundColors.insert(Disabled, colors->disabledBackground);
    m_borderColors.insert(Pressed, colors->pressedBorder);
    m_backgroundColors.insert(Pressed, colors->pressedBackground);
    setTextColor(colors->text);
    m_textColors.insert(Disabled, colors->disabledText);
}

void Button::setBorderColor(const QColor& color)
{
    setForAllStates(m_borderColors, color);
}

void Button::setBorderColor(State state, const QColor& color)
{
    // value() also gives an invalid colour for a missing entry, so contains() tells the two apart:
    // storing an invalid colour is a change, as it stops lookUp() from falling back to Normal.
    if (m_borderColors.value(state) == color && m_borderColors.contains(state))
        return;
    m_borderColors.insert(state, color);
    update();
}

void Button::setBackgroundColor(const QColor& color)
{
    setForAllStates(m_backgroundColors, color);
    m_backgroundGradients.clear();
}

void Button::setBackgroundColor(State state, const QColor& color)
{
    // Has to be worked out before the tables change. Storing a colour removes the state's gradient
    // and the other way round, so even an equal colour is a change when it replaces a gradient.
    const bool changed = !m_backgroundColors.contains(state) || m_backgroundColors.value(state) != color ||
                         m_backgroundGradients.contains(state);
    m_backgroundColors.insert(state, color);
    m_backgroundGradients.remove(state);
    if (changed)
        update();
}

void Button::setBackgroundGradient(State state, const QGradient& gradient)
{
    const bool changed = !m_backgroundGradients.contains(state) || m_backgroundGradients.value(state) != gradient ||
                         m_backgroundColors.contains(state);
    m_backgroundGradients.insert(state, gradient);
    m_backgroundColors.remove(state);
    if (changed)
        update();
}

void Button::setTextColor(const QColor& color)
{
    setForAllStates(m_textColors, color);
}

void Button::setTextColor(State state, const QColor& color)
{
    if (m_textColors.value(state) == color && m_textColors.contains(state))
        return;
    m_textColors.insert(state, color);
    update();
}

void Button::setIcon(const QIcon& icon)
{
    setForAllStates(m_icons, icon);
}

void Button::setIcon(State state, const QIcon& icon)
{
    if (m_icons.contains(state) && m_icons.value(state).cacheKey() == icon.cacheKey())
        return;
    m_icons.insert(state, icon);
    update();
}

QColor Button::borderColor(State state) const
{
    return lookUp(m_borderColors, state);
}

void Button::setRadius(int radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    updateGeometry();
    update();
}

void Button::setBorderWidth(int width)
{
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    updateGeometry();
    update();
}

void Button::setMenuArrowVisible(bool visible)
{
    if (visible == m_menuArrowVisible)
        return;
    m_menuArrowVisible = visible;
    update();
}

void Button::setWhiteMenuArrow(bool white)
{
    if (white == m_whiteMenuArrow)
        return;
    m_whiteMenuArrow = white;
    update();
}

void Button::setHandCursorEnabled(bool enabled)
{
    m_handCursor = enabled;
}

QRectF Button::menuZone() const
{
    return m_menuZone;
}

// The order of the tests sets the priority: disabled beats pressed, and pressed beats checked. A
// checked button without the mouse over it shares the Pressed look and has no state of its own.
Button::State Button::paintState() const
{
    const bool checked = isCheckable() && isChecked();
    if (!isEnabled())
        return checked ? CheckedDisabled : Disabled;
    if (isDown())
        return Pressed;
    if (checked)
        return m_hovered ? CheckedHover : Pressed;
    return m_hovered ? Hover : Normal;
}

// Natural size behind both hints. Text of 40 by 16 with no icon or menu arrow, margins of 10 and 5
// and a border of 1 give 40 + 20 + 2 = 62 by 16 + 10 + 2 = 28. Hover plays no part in the icon
// state, so the mouse does not change the size.
QSizeF Button::contentSize() const
{
    ensurePolished();
    const State iconState = !isEnabled() ? Disabled : (isChecked() || isDown()) ? Pressed : Normal;
    const QPixmap pixmap = lookUp(m_icons, iconState).pixmap(iconSize(), QIcon::Normal, QIcon::Off);
    // A button with neither text nor icon is measured as if it said XXXX, so it does not shrink to
    // its margins. With an icon alone, text and spacing count as zero.
    const QString measured = (!text().isEmpty() || !pixmap.isNull()) ? text() : QStringLiteral("XXXX");
    const QSizeF textSize = measured.isEmpty()
                                ? QSizeF(0, 0)
                                : QFontMetricsF(font()).size(int(m_alignment) | Qt::TextSingleLine, measured);
    const qreal spacing = measured.isEmpty() ? 0 : m_iconSpacing;

    QSizeF size = textSize;
    if (!pixmap.isNull())
        size = QSizeF(iconSize().width() + spacing + textSize.width(), qMax<qreal>(iconSize().height(), textSize.height()));
    const QMargins margins = contentsMargins();
    size += QSizeF(margins.left() + margins.right() + 2 * m_borderWidth,
                   margins.top() + margins.bottom() + 2 * m_borderWidth);
    if (m_menuArrowVisible) {
        size.rwidth() += 4 * arrowSize.width() + spacing;
        size.rheight() = qMax<qreal>(size.height(), arrowSize.height());
    }
    return size;
}

QSize Button::minimumSizeHint() const
{
    const QSizeF size = contentSize();
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QSize Button::sizeHint() const
{
    const QSizeF size = contentSize();
    // Rounding up keeps a fraction of the text from being cut off. A content size of 62 by 28
    // becomes 75 by 28.
    return QSize(int(std::ceil(qMax<qreal>(size.width(), 75))), int(std::ceil(qMax<qreal>(size.height(), 23))));
}

// shownText() and paintEvent() share these flags, so both treat the ampersand of a shortcut alike:
// it is taken out of the text, and its underline is left away when the style hint is 0.
int Button::textFlags() const
{
    Qt::Alignment alignment = m_alignment;
    if (layoutDirection() == Qt::RightToLeft && (alignment & Qt::AlignLeft))
        alignment = (alignment & ~Qt::AlignLeft) | Qt::AlignRight;
    int flags = int(alignment) | Qt::TextSingleLine | Qt::TextShowMnemonic;
    QStyleOptionButton option;
    option.initFrom(this);
    if (style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this) == 0)
        flags |= Qt::TextHideMnemonic;
    return flags;
}

QPainterPath Button::menuZonePath() const
{
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int corners = rightToLeft ? (WidgetUtils::TopLeft | WidgetUtils::BottomLeft)
                                    : (WidgetUtils::TopRight | WidgetUtils::BottomRight);
    return WidgetUtils::roundedRectPath(m_menuZone, m_radius, corners);
}

void Button::setElideMode(Qt::TextElideMode mode)
{
    if (m_elideMode == mode)
        return;
    m_elideMode = mode;
    update();
}

QRectF Button::contentArea() const
{
    QRectF content = QRectF(contentsRect()).adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    // The zone's inner edge replaces the margin on its side: in a button 100 wide with margins of
    // 10 and a border of 1 the content runs from 11 to 89, and with a 16-pixel zone on the right
    // from 11 to 84.
    if (m_menuArrowVisible && m_menuZone.isValid()) {
        if (layoutDirection() == Qt::RightToLeft)
            content.setLeft(m_menuZone.right());
        else
            content.setRight(m_menuZone.left());
    }
    return content;
}

QString Button::shownText() const
{
    const QString label = text();
    if (m_elideMode == Qt::ElideNone || label.isEmpty())
        return label;
    qreal width = contentArea().width();
    const QPixmap pixmap = lookUp(m_icons, paintState()).pixmap(iconSize(), QIcon::Normal, QIcon::Off);
    if (!pixmap.isNull())
        width -= iconSize().width() + m_iconSpacing;
    return QFontMetricsF(font()).elidedText(label, m_elideMode, qMax<qreal>(0, width), textFlags());
}

// Works out the layout first, then paints back to front: background, icon, label, menu zone, focus
// ring. Flat buttons skip the background and the zone's shading.
void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int flags = textFlags();
    const State state = paintState();
    const bool zoneShown = m_menuArrowVisible && m_menuZone.isValid();

    const QRectF content = contentArea();
    const QPixmap pixmap = lookUp(m_icons, state).pixmap(iconSize(), QIcon::Normal, QIcon::Off);
    const QString label = shownText();
    const qreal spacing = label.isEmpty() ? 0 : m_iconSpacing;
    const QSizeF textSize = QFontMetricsF(font()).size(flags, label);

    QRectF textCell = content;
    QRectF iconRect;
    if (!pixmap.isNull()) {
        const QSizeF icon = iconSize();
        // Icon and label are aligned as one group and then split. An icon of 16, spacing 4 and
        // text 40 make a group of 60: icon 0 to 16, text 20 to 60. Right-to-left puts the text at
        // 0 to 40 and the icon at 44 to 60.
        QRectF box(0, 0, icon.width() + spacing + textSize.width(), qMax(content.height(), icon.height()));
        alignRect(m_alignment, content, &box);
        QRectF iconCell(box.x(), box.y(), icon.width(), box.height());
        textCell = QRectF(box.x() + icon.width() + spacing, box.y(), textSize.width(), box.height());
        if (rightToLeft) {
            iconCell.moveRight(box.right());
            textCell.moveLeft(box.left());
        }
        iconRect = QRectF(QPointF(0, 0), icon);
        alignRect(m_alignment, iconCell, &iconRect);
        if (label.isEmpty())
            textCell = iconCell;
    }

    if (!isFlat()) {
        painter.save();
        const QGradient gradient = lookUp(m_backgroundGradients, state);
        if (gradient.type() != QGradient::NoGradient)
            painter.setBrush(gradient);
        else
            painter.setBrush(lookUp(m_backgroundColors, state));
        const QColor border = lookUp(m_borderColors, state);
        if (m_borderWidth > 0 && border.isValid())
            painter.setPen(QPen(border, m_borderWidth));
        else
            painter.setPen(Qt::NoPen);
        WidgetUtils::drawRoundedRect(&painter, QRectF(rect()), m_radius);
        painter.restore();
    }

    if (!pixmap.isNull()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawPixmap(iconRect, pixmap, QRectF(pixmap.rect()));
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    if (!label.isEmpty()) {
        // Shrinks the cell to the text's width around its centre: text of 40 in a cell of 100
        // loses 30 on each side. Wider text gives a negative inset, which widens the cell instead.
        const qreal inset = (textCell.width() - textSize.width()) / 2;
        textCell.adjust(inset, 0, -inset, 0);
        painter.setPen(lookUp(m_textColors, state));
        painter.setFont(font());
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.drawText(textCell, flags, label);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
    }

    if (zoneShown) {
        const QString arrowFile =
            m_whiteMenuArrow ? QStringLiteral("drop_down_arrow.svg") : QStringLiteral("drop_down_arrow_black.svg");
        const QPixmap arrow = WidgetResources::icon(arrowFile).pixmap(arrowSize, QIcon::Normal, QIcon::Off);
        QRectF arrowRect(QPointF(0, 0), QSizeF(arrowSize));
        arrowRect.moveCenter(m_menuZone.center());
        painter.setPen(Qt::NoPen);
        if (!isFlat()) {
            const QPainter::CompositionMode mode = painter.compositionMode();
            // Exclusion darkens a light background and lightens a dark one, so one grey can serve
            // for both. The old mode is put back because the arrow needs normal drawing.
            painter.setCompositionMode(QPainter::CompositionMode_Exclusion);
            painter.fillPath(menuZonePath(), QColor(90, 90, 90, 120));
            painter.setCompositionMode(mode);
        }
        painter.drawPixmap(arrowRect, arrow, QRectF(arrow.rect()));
    }

    // A button the keyboard moved to shows it: a dotted ring inside the edge in the text's
    // colour, which the presets keep apart from the background. Mouse focus shows nothing.
    if (hasFocus() && m_keyboardFocus) {
        // The radius shrinks by the same inset so that the ring runs parallel to the edge: radius
        // 8 and border 1 give an inset of 3.5 and a ring radius of 4.5. Small radii stop at 0.
        const qreal inset = m_borderWidth + 2.5;
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(lookUp(m_textColors, state), 1, Qt::DotLine));
        WidgetUtils::drawRoundedRect(&painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                                     qMax(0.0, m_radius - inset));
    }
}

bool Button::isOverShape(const QPoint& pos) const
{
    // The qualified call is needed: hitButton() is virtual and overridden to come back here, so a
    // plain call would recurse without end.
    if (m_radius == 0)
        return QAbstractButton::hitButton(pos);
    return WidgetUtils::roundedRectPath(QRectF(rect()), m_radius, WidgetUtils::AllCorners).contains(pos);
}

bool Button::hitButton(const QPoint& pos) const
{
    return isOverShape(pos);
}

// Updates the button's own state before the base class acts. Only a menu click returns early;
// other events go on to QPushButton::event().
bool Button::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (isEnabled() && m_menuArrowVisible && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
        const QPointF pos = static_cast<QMouseEvent*>(event)->localPos();
        const bool inside = m_radius == 0 ? m_menuZone.contains(pos) : menuZonePath().contains(pos);
        // A press in the zone reports the menu at once and does not reach the base class, so the
        // button neither goes down nor emits clicked(). A release counts only while the button is
        // down, as when a press made elsewhere is dragged into the zone; the release after a menu
        // press therefore does not report it again.
        if (inside && (isDown() || type == QEvent::MouseButtonPress)) {
            setDown(false);
            emit menuClicked(QRect(mapToGlobal(m_menuZone.topLeft().toPoint()), m_menuZone.size().toSize()));
            event->accept();
            return true;
        }
    } else if (isEnabled() && (type == QEvent::HoverEnter || type == QEvent::HoverLeave || type == QEvent::HoverMove)) {
        const bool inside = isOverShape(static_cast<QHoverEvent*>(event)->pos());
        if (inside != m_hovered) {
            m_hovered = inside;
            if (inside && m_handCursor)
                setCursor(Qt::PointingHandCursor);
            else
                unsetCursor();
            update();
        }
    }

    if (type == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The window coming back keeps the focus as it was given.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                || reason == Qt::ShortcutFocusReason;
    } else if (type == QEvent::FocusOut) {
        // m_keyboardFocus is left alone: paintEvent() also tests hasFocus(), and the flag is still
        // right when the window comes back.
        m_hovered = false;
        unsetCursor();
        update();
    } else if (type == QEvent::Resize && m_menuArrowVisible) {
        // The zone is laid out here only: 16 pixels wide, as high as the button, at the right edge
        // or, in right-to-left layouts, the left. Until then contentArea() and paintEvent() find
        // it invalid and leave it out.
        m_menuZone = QRectF(0, 0, menuZoneWidth, height());
        const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight;
        alignRect(side | Qt::AlignVCenter, QRectF(rect()), &m_menuZone);
    }
    return QPushButton::event(event);
}

/*
 * Draws the application's widgets on top of a base style, handling some elements itself and
 * passing the rest on. Measuring and drawing belong together: pixelMetric and sizeFromContents
 * report the room that the drawing code then fills. Dynamic properties and class names decide
 * which widgets get the special look. The current colour scheme is held here and announced to
 * widgets by an event, while its colours come from a fixed table. A second, platform style answers
 * for shortcut underlines and standard pixmaps where it exists.
 */
#include "widgets/applicationstyle.h"

#include "widgets/colorschemeevent.h"
#include "widgets/menu.h"
#include "widgets/styleproperties.h"
#include "widgets/widgetresources.h"
#include "widgets/widgetutils.h"

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

namespace {

// The two indicator fills serve check boxes and radio buttons alike; their outlines are the same
// colours darkened.
const QColor checkedIndicatorColor("#74c31a");
const QColor uncheckedIndicatorColor("#e9e9e9");
const QColor progressGrooveColor("#D8D8D8");
const QColor progressFillColor("#74C31A");
const int menuItemHeight = 28;
const int menuSeparatorHeight = 1;
const int tabBarTabHeight = 40;

// Decides for the panel, the items, the margins and the item sizes alike, so a menu gets the whole
// custom look or none of it. A widget that is not a Menu can opt in through the property; a null
// widget counts as not custom.
bool isCustomMenu(const QWidget* widget)
{
    return widget && (qobject_cast<const Menu*>(widget) || StyleProperties::flag(widget, "nuvv_custom_menu"));
}

const char* className(const QWidget* widget)
{
    return widget ? widget->metaObject()->className() : "";
}

} // namespace

ApplicationStyle::ApplicationStyle(const QString& baseStyleKey)
    : QProxyStyle(baseStyleKey)
    , m_platformStyle(QStyleFactory::create(QStringLiteral("windowsvista")))
{
    nuvvWidgetsInitResources();
}

ApplicationStyle::~ApplicationStyle() = default;

ApplicationStyle::ColorScheme ApplicationStyle::colorScheme() const
{
    return m_colorScheme;
}

void ApplicationStyle::setColorScheme(ColorScheme scheme)
{
    if (scheme == m_colorScheme)
        return;
    // Must be stored before the events go out: handlers such as the colour scheme picker's read it
    // back from the style. sendEvent delivers at once, so every widget has been told when this
    // method returns.
    m_colorScheme = scheme;
    ColorSchemeEvent event(scheme);
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets)
        QCoreApplication::sendEvent(widget, &event);
}

// Looks up a scheme's colour without needing a style object. A scheme or role that is not in the
// table yields an invalid QColor.
QColor ApplicationStyle::colorSchemeColor(ColorScheme scheme, QPalette::ColorRole role)
{
    static const QHash<int, QHash<int, QColor>> table = {
        {Onyx, {{QPalette::Window, QColor("#31353F")}, {QPalette::WindowText, QColor("#D3D3D3")},
                {QPalette::Highlight, QColor("#22242B")}}},
        {Misty, {{QPalette::Window, QColor("#E9EEE8")}, {QPalette::WindowText, QColor("#2C2F38")},
                 {QPalette::Highlight, QColor("#D2D6D1")}}},
    };
    return table.value(scheme).value(role);
}

QString ApplicationStyle::colorSchemeName(ColorScheme scheme)
{
    static const QHash<int, QString> names = {
        {Onyx, tr("Onyx")},
        {Misty, tr("Misty")},
    };
    return names.value(scheme);
}

QColor ApplicationStyle::contrastColor(const QPalette& palette)
{
    return contrastColor(palette.color(QPalette::Window));
}

// Derives a line colour that stands out from the given background: darker on a light one, lighter
// on a dark one.
QColor ApplicationStyle::contrastColor(const QColor& window)
{
    const qreal r = window.redF();
    const qreal g = window.greenF();
    const qreal b = window.blueF();
    // The weights add up to 1, so black gives 0 and white 1. Onyx's window colour #31353F comes to
    // about 0.21 and is lightened; Misty's #E9EEE8 comes to about 0.93 and is darkened.
    const qreal brightness = std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b);
    return brightness > 0.5 ? window.darker(200) : window.lighter(150);
}

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    switch (element) {
    case PE_FrameLineEdit: {
        // A flat line edit gets neither frame nor background from here.
        if (StyleProperties::flag(widget, "nuvv_flat"))
            return;
        const QColor frameColor = StyleProperties::color(widget, "nuvv_frame_color");
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        // The half-pixel shift puts the one-pixel outline on pixel centres, which keeps it sharp
        // under antialiasing. With the rectangle shortened by 1, a width of 100 is outlined from
        // 0.5 to 99.5.
        painter->translate(0.5, 0.5);
        painter->setPen(frameColor.isValid() ? frameColor : option->palette.color(QPalette::Base).darker(130));
        painter->setBrush(option->palette.base());
        painter->drawRoundedRect(option->rect.adjusted(0, 0, -1, -1), 5, 5);
        painter->restore();
        return;
    }
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck: {
        const bool on = option->state & State_On;
        const QColor fill = on ? checkedIndicatorColor : uncheckedIndicatorColor;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->translate(0.5, 0.5);
        painter->setBrush(fill);
        painter->setPen(fill.darker(130));
        painter->drawRoundedRect(option->rect.adjusted(0, 0, -1, -1), 2, 2);
        if (on) {
            // The tick leaves two pixels on each side of the 16-pixel indicator that pixelMetric
            // reports.
            QRect tick(0, 0, 12, 12);
            tick.moveCenter(option->rect.center());
            painter->drawPixmap(tick, WidgetResources::icon(QStringLiteral("checkmark.svg")).pixmap(12, 12));
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        const bool on = option->state & State_On;
        const QColor fill = on ? checkedIndicatorColor : uncheckedIndicatorColor;
        const int w = option->rect.width();
        // An even width is counted as one more: 16 gives 17 / 2 - 1 = 7.5, while 15 gives 6.5.
        const qreal radius = (w + ((w + 1) % 2)) / 2.0 - 1;
        // QRect::center rounds down, to 7 for a 16-pixel indicator at 0. Adding 1 makes it 8, so
        // the circle of radius 7.5 spans 0.5 to 15.5 and stays inside.
        const QPointF centre = option->rect.center() + QPoint(1, 1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(fill);
        painter->setPen(fill.darker(130));
        painter->drawEllipse(centre, radius, radius);
        if (on) {
            painter->setBrush(Qt::black);
            painter->setPen(Qt::black);
            painter->drawEllipse(centre, radius / 2.32, radius / 2.32);
        }
        painter->restore();
        return;
    }
    case PE_PanelMenu:
        if (isCustomMenu(widget)) {
            // An option of another type falls through to the base style.
            if (qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                const QColor window = option->palette.color(QPalette::Window);
                painter->save();
                painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing, true);
                painter->setPen(QPen(QBrush(contrastColor(window)), 2.0, Qt::SolidLine));
                painter->setBrush(window);
                painter->drawPath(WidgetUtils::roundedRectPath(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 8,
                                                               WidgetUtils::AllCorners));
                painter->restore();
                return;
            }
        }
        break;
    default:
        break;
    }
    // Reached by each case that breaks out of the switch; the cases that return have finished the
    // drawing themselves.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ApplicationStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    switch (element) {
    case CE_ProgressBarGroove:
        if (option->rect.isValid()) {
            // Half the height as radius gives the groove fully round ends; the contents use the
            // same radius to match it.
            const qreal radius = option->rect.height() / 2.0;
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setBrush(progressGrooveColor);
            painter->setPen(Qt::NoPen);
            painter->drawRoundedRect(option->rect, radius, radius);
            painter->restore();
        }
        return;
    case CE_ProgressBarContents:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option)) {
            // An empty range (a busy bar) has no defined fill.
            const qint64 range = qint64(bar->maximum) - bar->minimum;
            if (range <= 0)
                return;
            const QRectF rect(bar->rect);
            // The clamp keeps the fill within the bar. A negative progress, as after a reset,
            // becomes 0 and draws nothing.
            const qreal fill = qBound<qreal>(0, qreal(bar->progress) / range * rect.width(), rect.width());
            if (fill <= 0)
                return;
            const qreal radius = rect.height() / 2;
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setBrush(progressFillColor);
            painter->setPen(Qt::NoPen);
            painter->drawRoundedRect(QRectF(rect.topLeft(), QPointF(rect.left() + fill, rect.bottom())), radius,
                                     radius);
            painter->restore();
            return;
        }
        break;
    case CE_MenuItem:
        if (isCustomMenu(widget)) {
            drawCustomMenuItem(option, painter, widget);
            return;
        }
        break;
    case CE_Splitter:
        drawSplitterHandle(option, painter);
        return;
    case CE_ComboBoxLabel:
        // A false result means that the combo box is not one of the special ones, and the base
        // style draws the label.
        if (drawComboBoxLabel(option, painter, widget))
            return;
        break;
    case CE_ShapedFrame:
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            // Only frames that carry the property get the rounded outline, which is darker still
            // when the frame is disabled.
            if (frame->version >= 3 && StyleProperties::flag(widget, "nuvv_plain")) {
                const QColor base = option->palette.color(QPalette::Base);
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing, true);
                painter->setPen(base.darker(option->state & State_Enabled ? 130 : 160));
                painter->setBrush(option->palette.base());
                painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
                painter->restore();
                return;
            }
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Draws one entry of a custom menu, in layers: highlight, icon, label and shortcut. Returns false,
// with nothing drawn, when the option does not describe a menu item.
bool ApplicationStyle::drawCustomMenuItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item)
        return false;

    painter->save();
    // The separator's rectangle is one pixel high, as sizeFromContents sets it, so a line along
    // its top edge fills it. Only one save has been made by this point, hence the single restore.
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        painter->setPen(contrastColor(item->palette));
        painter->drawLine(item->rect.topLeft(), item->rect.topRight());
        painter->restore();
        return true;
    }

    painter->save();
    const bool enabled = item->state & State_Enabled;
    // A disabled entry is not highlighted, even when the selection is on it.
    if ((item->state & State_Selected) && enabled)
        painter->fillRect(item->rect, item->palette.color(QPalette::Highlight));

    // The icon column starts 4 pixels in and is at least 20 wide, so entries without icons keep
    // the same column. visualRect mirrors it to the right-hand side for right-to-left menus.
    const QRect leading = visualRect(item->direction, item->rect,
                                     QRect(item->rect.x() + 4, item->rect.y(), qMax(item->maxIconWidth, 20),
                                           item->rect.height()));
    int textOffset = 8;
    const int iconSize = proxy()->pixelMetric(PM_SmallIconSize, option, widget);
    if (!item->icon.isNull()) {
        const QPixmap pixmap = item->icon.pixmap(iconSize, iconSize, QIcon::Normal, QIcon::Off);
        // The pixmap may hold more pixels than it covers on screen: 32 by 32 at ratio 2 must be
        // drawn as 16 by 16.
        QRect iconRect(QPoint(), (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize());
        iconRect.moveCenter(leading.center());
        painter->drawPixmap(iconRect, pixmap);
        textOffset = iconSize + 8;
    }

    const bool rightToLeft = QApplication::layoutDirection() == Qt::RightToLeft;
    // The label's rectangle is just the icon column moved along, not the full width, so the text
    // needs Qt::TextDontClip to run past it. In an item at x = 0 the label starts at 4 + 8 = 12
    // without an icon, and at 4 + 24 = 28 with a 16-pixel one.
    QRect textRect = leading;
    QRect shortcutRect = item->rect;
    if (rightToLeft) {
        textRect.setRight(textRect.right() - textOffset);
        shortcutRect.setLeft(shortcutRect.left() + textOffset);
    } else {
        textRect.setLeft(textRect.left() + textOffset);
        shortcutRect.setRight(shortcutRect.right() - textOffset);
    }

    const QColor textColor = enabled ? item->palette.color(QPalette::WindowText)
                                     : item->palette.color(QPalette::Disabled, QPalette::WindowText);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip |
                      Qt::TextExpandTabs | Qt::TextShowMnemonic;
    painter->setFont(item->font);
    painter->setPen(textColor);
    // Qt puts the shortcut behind a tab: "Open\tCtrl+O" is drawn as "Open" at the leading side and
    // a darker "Ctrl+O" at the other. Searching from the end leaves earlier tabs in the label.
    const int tab = item->text.lastIndexOf(QLatin1Char('\t'));
    if (tab < 0) {
        painter->drawText(textRect, flags, item->text);
    } else {
        painter->drawText(textRect, flags, item->text.left(tab));
        painter->setPen(textColor.darker(150));
        painter->drawText(shortcutRect,
                          (flags & ~(Qt::AlignLeft | Qt::AlignVCenter)) | Qt::AlignRight | Qt::AlignVCenter,
                          item->text.mid(tab + 1));
    }
    // Two restores answer the two saves above.
    painter->restore();
    painter->restore();
    return true;
}

void ApplicationStyle::drawSplitterHandle(const QStyleOption* option, QPainter* painter) const
{
    const QRect& rect = option->rect;
    // A handle this thin has no room for the gradient and the grip dots, so it gets a flat fill.
    if (rect.width() <= 2 || rect.height() <= 2) {
        painter->fillRect(rect, progressGrooveColor);
        return;
    }
    const bool horizontal = option->state & State_Horizontal;
    const int width = pixelMetric(PM_SplitterWidth);
    // The gradient runs across the handle's thickness, from 0 to the splitter width of 6, in the
    // painter's coordinates. It therefore fits a handle that is painted from its own origin.
    QLinearGradient gradient(0, 0, horizontal ? width : 0, horizontal ? 0 : width);
    gradient.setColorAt(0, QColor("#cacaca"));
    gradient.setColorAt(0.15, QColor("#ffffff"));
    gradient.setColorAt(0.85, QColor("#d6d6d6"));
    gradient.setColorAt(1.0, QColor("#a4a4a4"));
    painter->fillRect(rect, gradient);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre = QRectF(rect).center();
    const QColor light(255, 255, 255, 90);
    const QColor dark(0, 0, 0, 60);
    // Three grip dots, 7 pixels apart, lie along the handle. The larger light disc is drawn first,
    // so it shows as a rim around the dark one.
    for (int offset : {-8, -1, 6}) {
        const QPointF point = horizontal ? centre + QPointF(0, offset) : centre + QPointF(offset, 0);
        painter->setPen(light);
        painter->setBrush(light);
        painter->drawEllipse(point, 1.5, 1.5);
        painter->setPen(dark);
        painter->setBrush(dark);
        painter->drawEllipse(point, 1.0, 1.0);
    }
    painter->restore();
}

// Draws the label of two kinds of combo box, recognised by their exact class name: a subclass with
// its own meta-object does not match, and renaming either class would end its special drawing.
// CountryComboBox can show icon and text, PrivacyComboBox only its icon.
bool ApplicationStyle::drawComboBoxLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    const QByteArray name = className(widget);
    const bool country = name == "CountryComboBox";
    if (!combo || (!country && name != "PrivacyComboBox"))
        return false;

    QRect edit = proxy()->subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
    painter->save();
    // The clip stays at the original edit field while the rectangle is shifted below, so text
    // pushed past the far side is cut off there.
    painter->setClipRect(edit);
    if (!combo->currentIcon.isNull()) {
        const bool enabled = combo->state & State_Enabled;
        const QPixmap pixmap =
            combo->currentIcon.pixmap(combo->iconSize, enabled ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
        const QRect iconCell = alignedRect(combo->direction, Qt::AlignLeft | Qt::AlignVCenter,
                                           QSize(combo->iconSize.width() + 4, edit.height()), edit);
        proxy()->drawItemPixmap(painter, iconCell, Qt::AlignCenter, pixmap);
        // Moves the text past the icon and a gap of 4, away from the leading edge: a 16-pixel icon
        // shifts it by 20, to the left in right-to-left layouts.
        if (combo->direction == Qt::RightToLeft)
            edit.translate(-(combo->iconSize.width() + 4), 0);
        else
            edit.translate(combo->iconSize.width() + 4, 0);
    }
    if (country && !combo->currentText.isEmpty() && StyleProperties::flag(widget, "isCurrentTextVisible")) {
        proxy()->drawItemText(painter, edit.adjusted(1, 0, -1, 0),
                              visualAlignment(combo->direction, Qt::AlignLeft | Qt::AlignVCenter), combo->palette,
                              combo->state & State_Enabled, combo->currentText,
                              combo->editable ? QPalette::Text : QPalette::ButtonText);
    }
    painter->restore();
    return true;
}

// Supplies the fixed measures that the drawing code counts on; a metric that is not overridden for
// this widget comes from the base style.
int ApplicationStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_MessageBoxIconSize:
        return 48;
    case PM_SliderControlThickness:
        return 4;
    case PM_SliderTickmarkOffset:
        return 0;
    case PM_MenuPanelWidth:
        if (isCustomMenu(widget))
            return 0;
        break;
    case PM_MenuVMargin:
        // As high as the panel's corner radius, which keeps the first and last item's highlight
        // away from the rounded corners.
        if (isCustomMenu(widget))
            return 8;
        break;
    case PM_MenuHMargin:
        if (isCustomMenu(widget))
            return 2;
        break;
    case PM_ScrollBarSliderMin:
        return 10;
    case PM_SliderThickness:
    case PM_SliderLength:
        return 18;
    case PM_SplitterWidth:
        return 6;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        return 16;
    case PM_SmallIconSize:
        // Applies to icons in the menu bar itself; a menu's entries, which ask through the proxy,
        // get the base style's size.
        if (qobject_cast<const QMenuBar*>(widget))
            return 19;
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize ApplicationStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                         const QWidget* widget) const
{
    // inherits also accepts subclasses of TabBar. The height is fixed and the base style is not
    // asked at all.
    if (type == CT_TabBarTab && widget && widget->inherits("TabBar"))
        return QSize(contentsSize.width(), tabBarTabHeight);
    // The base style is still needed for a custom menu entry's width; only the height is replaced,
    // by 28 for an item or 1 for a separator.
    QSize size = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    if (type == CT_MenuItem && isCustomMenu(widget)) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
            size.setHeight(item->menuItemType == QStyleOptionMenuItem::Separator ? menuSeparatorHeight
                                                                                  : menuItemHeight);
    }
    return size;
}

int ApplicationStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const
{
    // Windows lets the user choose whether access keys are underlined before Alt is pressed, and
    // the platform style follows that choice.
    if (hint == SH_UnderlineShortcut && m_platformStyle)
        return m_platformStyle->styleHint(hint, option, widget, returnData);
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QPixmap ApplicationStyle::standardPixmap(StandardPixmap pixmap, const QStyleOption* option,
                                         const QWidget* widget) const
{
    if (m_platformStyle) {
        const QPixmap platformPixmap = m_platformStyle->standardPixmap(pixmap, option, widget);
        // A null pixmap means that the platform style has none for this request, so the base style
        // gets its turn.
        if (!platformPixmap.isNull())
            return platformPixmap;
    }
    return QProxyStyle::standardPixmap(pixmap, option, widget);
}

// Gives message boxes and the menu bar's extension button the library's own SVG icons; other icons
// come from the base style.
QIcon ApplicationStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    switch (icon) {
    case SP_MessageBoxInformation:
        return WidgetResources::icon(QStringLiteral("info.svg"));
    case SP_MessageBoxWarning:
        return WidgetResources::icon(QStringLiteral("warning.svg"));
    case SP_MessageBoxCritical:
        return WidgetResources::icon(QStringLiteral("critical.svg"));
    case SP_MessageBoxQuestion:
        return WidgetResources::icon(QStringLiteral("question.svg"));
    case SP_ToolBarHorizontalExtensionButton: {
        // Every menu bar asks for it when made: the platform's PNG would make the image
        // reader load each image-format plug-in while the first window is being built.
        const Qt::LayoutDirection direction =
            option ? option->direction : (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection());
        // The direction is taken from the option, else from the widget, else from the application,
        // so a call with neither still gets a fitting arrow.
        return WidgetResources::icon(direction == Qt::RightToLeft ? QStringLiteral("extension_rtl.svg")
                                                                  : QStringLiteral("extension.svg"));
    }
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}

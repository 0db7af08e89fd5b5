// Combo boxes, spin boxes, scroll bars and sliders of the application style.
#include "widgets/applicationstyle.h"

#include "widgets/styleproperties.h"
#include "widgets/widgetresources.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSlider>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

namespace {

enum class Direction { Down, Up, Right, Left };

// A small triangle filling a box, pointing in the direction given.
QPainterPath triangle(const QRectF& box, Direction direction)
{
    QPolygonF points;
    // The first and third points are the ends of the base, the second is the tip in the middle of
    // the opposite edge. A 6 by 4 box at the origin pointing up gives (0, 4), (3, 0), (6, 4).
    switch (direction) {
    case Direction::Down:
        points << box.topLeft() << QPointF(box.left() + box.width() / 2, box.bottom()) << box.topRight();
        break;
    case Direction::Up:
        points << box.bottomLeft() << QPointF(box.left() + box.width() / 2, box.top()) << box.bottomRight();
        break;
    case Direction::Right:
        points << box.topLeft() << QPointF(box.right(), box.top() + box.height() / 2) << box.bottomLeft();
        break;
    case Direction::Left:
        points << box.topRight() << QPointF(box.left(), box.top() + box.height() / 2) << box.bottomRight();
        break;
    }
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

QRectF centredBox(const QRectF& cell, qreal width, qreal height)
{
    QRectF box(0, 0, width, height);
    box.moveCenter(cell.center());
    return box;
}

// Combo boxes with equal keys share one cached pixmap. The position is left out because
// drawComboBox() paints at the origin and places the image afterwards. An enabled, plain box of
// 120 by 24 with no other option gives "nuvv_combobox_120_24-enabled-plain".
QString comboBoxCacheKey(const QStyleOptionComboBox* combo, bool sunken, bool enabled, bool plain, bool flat,
                         const QColor& frameColor)
{
    QString key = QStringLiteral("nuvv_combobox_%1_%2").arg(combo->rect.width()).arg(combo->rect.height());
    if (sunken)
        key += QLatin1String("-sunken");
    if (combo->editable)
        key += QLatin1String("-editable");
    if (enabled)
        key += QLatin1String("-enabled");
    if (plain)
        key += QLatin1String("-plain");
    if (flat)
        key += QLatin1String("-flat");
    if (frameColor.isValid())
        key += QStringLiteral("-frame_color%1").arg(frameColor.name());
    return key;
}

// Colours of one scroll bar theme. The fields are filled by position in scrollBarColors(), so
// reordering them would swap colours and still compile.
struct ScrollBarColors
{
    QColor groove;
    QColor fill;
    QColor outline;
};

ScrollBarColors scrollBarColors(bool dark)
{
    if (dark)
        return {QColor("#21242b"), QColor("#727784"), QColor("#535353")};
    return {QColor("#eeeeee"), QColor("#cacaca"), QColor("#5c5e5b")};
}

} // namespace

// Sends four controls to the painters below and the rest to the base style. Each painter returns
// without drawing when the option is not of the type it expects; it does not fall back to the base
// style.
void ApplicationStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                          QPainter* painter, const QWidget* widget) const
{
    switch (control) {
    case CC_SpinBox:
        drawSpinBox(option, painter, widget);
        return;
    case CC_ComboBox:
        drawComboBox(option, painter, widget);
        return;
    case CC_ScrollBar:
        drawScrollBar(option, painter, widget);
        return;
    case CC_Slider:
        drawSlider(option, painter, widget);
        return;
    default:
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
}

// The painters below draw into these rectangles, and Qt's widgets use them for mouse hits too, so
// a change moves both picture and behaviour. Whatever breaks out of the switch, such as an option
// of the wrong type, is answered by the base style.
QRect ApplicationStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                       SubControl subControl, const QWidget* widget) const
{
    switch (control) {
    case CC_SpinBox:
        if (qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
            QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
            // Only one edge moves, so the buttons grow by 5 pixels and the edit field gives up as
            // many: buttons from x = 80 then start at 75, and a field that ended at 79 ends at 74.
            if (subControl == SC_SpinBoxUp || subControl == SC_SpinBoxDown)
                rect.setLeft(rect.left() - 5);
            else if (subControl == SC_SpinBoxEditField)
                rect.setRight(rect.right() - 5);
            return rect;
        }
        break;
    case CC_ComboBox:
        if (qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            switch (subControl) {
            case SC_ComboBoxFrame:
            case SC_ComboBoxListBoxPopup:
                return option->rect;
            case SC_ComboBoxEditField:
                // The 18 pixels on the right are the 16 of the arrow cell plus its margin of 2. In
                // a box 100 wide at x = 0 the field covers 2 to 81 and the arrow 82 to 97, so they
                // meet without overlap.
                return option->rect.adjusted(2, 2, -18, -2);
            case SC_ComboBoxArrow: {
                QRect arrow = option->rect.adjusted(2, 2, -2, -2);
                arrow.setLeft(arrow.x() + arrow.width() - 16);
                arrow.setWidth(16);
                return arrow;
            }
            default:
                break;
            }
        }
        break;
    case CC_Slider:
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            const QRect& r = slider->rect;
            const bool horizontal = slider->orientation == Qt::Horizontal;
            const int tickOffset = pixelMetric(PM_SliderTickmarkOffset, option, widget);
            const int thickness = pixelMetric(PM_SliderControlThickness, option, widget);
            QRect result;
            if (subControl == SC_SliderGroove) {
                result = horizontal ? QRect(r.x(), r.y() + tickOffset, r.width(), thickness)
                                    : QRect(r.x() + tickOffset, r.y(), thickness, r.height());
                result.moveCenter(r.center());
            } else if (subControl == SC_SliderHandle) {
                const int length = proxy()->pixelMetric(PM_SliderLength, option, widget);
                // The handle's leading edge travels the slider's length less the handle's own, so
                // the handle still fits at the maximum. Width 200, handle 20, range 0 to 100 and
                // position 50 give a span of 180 and an offset of 90. sliderPosition follows the
                // mouse during a drag even when tracking is off.
                const int span = (horizontal ? r.width() : r.height()) - length;
                const int position = sliderPositionFromValue(slider->minimum, slider->maximum,
                                                             slider->sliderPosition, span, slider->upsideDown);
                // Centres the square handle across the slider; an odd spare pixel goes above or to
                // the left. Height 23 and length 20 leave 3, and 1.5 becomes 2.
                const int across = int(std::ceil(((horizontal ? r.height() : r.width()) - length) / 2.0));
                result = horizontal ? QRect(r.x() + position, r.y() + across + tickOffset, length, length)
                                    : QRect(r.x() + across + tickOffset, r.y() + position, length, length);
            }
            // Mirrors the rectangle inside r for a right-to-left option: a handle 20 wide at x =
            // 30 in a slider of 200 lands at 150. Left-to-right options get it back unchanged.
            return visualRect(slider->direction, r, result);
        }
        break;
    default:
        break;
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

// Paints the box into a pixmap on a cache miss and then copies that to the painter. The body is a
// line edit frame when editable, a button panel when not plain, or a rounded rectangle when plain
// but not flat; a plain, flat box has none. The current text is not drawn here.
void ApplicationStyle::drawComboBox(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (!combo)
        return;
    painter->save();
    const bool sunken = combo->state & State_On;
    const bool enabled = combo->state & State_Enabled;
    const bool plain = StyleProperties::flag(widget, "nuvv_plain");
    const bool flat = StyleProperties::flag(widget, "nuvv_flat");
    const QColor frameColor = StyleProperties::color(widget, "nuvv_frame_color");
    const QString key = comboBoxCacheKey(combo, sunken, enabled, plain, flat, frameColor);

    QPixmap image;
    if (!QPixmapCache::find(key, &image)) {
        // The pixmap is sized in device pixels but painted in logical ones: 100 by 24 at a ratio
        // of 1.5 makes 150 by 36. The ratio has to be set before the painter is opened on the
        // pixmap.
        const qreal ratio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
        image = QPixmap(qRound(combo->rect.width() * ratio), qRound(combo->rect.height() * ratio));
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        const QRect rect(QPoint(0, 0), combo->rect.size());
        // State_On, set while the popup is open, is dropped because a button option would read it
        // as checked; it is passed on as State_Sunken instead.
        const State kept = combo->state & (State_Enabled | State_MouseOver | State_HasFocus);

        if (combo->editable) {
            QStyleOptionFrame frame;
            frame.QStyleOption::operator=(*combo);
            frame.rect = rect;
            frame.state = kept | State_KeyboardFocusChange;
            if (sunken)
                frame.state = (frame.state & ~State_MouseOver) | State_Sunken;
            drawPrimitive(PE_FrameLineEdit, &frame, &p, widget);
        } else if (!plain) {
            QStyleOptionButton button;
            button.QStyleOption::operator=(*combo);
            button.rect = rect;
            button.state = kept | (combo->state & State_KeyboardFocusChange);
            if (flat)
                button.features |= QStyleOptionButton::Flat;
            if (sunken)
                button.state = (button.state & ~State_MouseOver) | State_Sunken;
            drawPrimitive(PE_PanelButtonCommand, &button, &p, widget);
        } else if (!flat) {
            const QColor base = combo->palette.color(QPalette::Base);
            p.save();
            p.setRenderHint(QPainter::Antialiasing, true);
            p.translate(0.5, 0.5);
            // The disabled tone wins over a frame colour. darker(130) divides the brightness by
            // 1.3, so a white base gives 196 of 255, and darker(160) gives 159.
            p.setPen(!enabled ? base.darker(160) : frameColor.isValid() ? frameColor : base.darker(130));
            p.setBrush(combo->palette.base());
            p.drawRoundedRect(rect.adjusted(0, 0, -1, -1), 5, 5);
            p.restore();
        }

        if (combo->subControls & SC_ComboBoxArrow) {
            // subControlRect() works from the option's rect, which may start anywhere in the
            // widget, while the image starts at the origin; hence a copy with its own rect.
            QStyleOptionComboBox local = *combo;
            local.rect = rect;
            p.translate(0.5, 0.5);
            const QRect cell = subControlRect(CC_ComboBox, &local, SC_ComboBoxArrow, widget);
            QRect box(0, 0, 8, 4);
            box.moveCenter(cell.center());
            const QPolygon arrow({QPoint(box.left(), box.top()), QPoint(box.right(), box.top()),
                                  QPoint((box.left() + box.right()) / 2, box.bottom())});
            p.setRenderHint(QPainter::Antialiasing, true);
            // Etched look: a light copy one pixel down and right, with the grey one over it. The
            // shift back puts the last polygon in its usual place.
            if (!enabled) {
                p.translate(1, 1);
                p.setPen(combo->palette.color(QPalette::Light));
                p.setBrush(combo->palette.color(QPalette::Light));
                p.drawPolygon(arrow);
                p.translate(-1, -1);
                p.setPen(combo->palette.color(QPalette::Mid));
                p.setBrush(combo->palette.color(QPalette::Mid));
            } else {
                p.setPen(combo->palette.color(QPalette::ButtonText));
                p.setBrush(combo->palette.color(QPalette::ButtonText));
            }
            p.drawPolygon(arrow);
        }
        p.end();
        QPixmapCache::insert(key, image);
    }
    painter->drawPixmap(combo->rect.topLeft(), image);
    painter->restore();
}

// Paints the frame and the two arrows; the number is shown by the spin box's line edit, a widget
// of its own. The 5 pixels that subControlRect() adds to the buttons move the arrows 2.5 pixels
// left of the base style's centres.
void ApplicationStyle::drawSpinBox(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
    if (!spin)
        return;
    const QColor base = spin->palette.color(QPalette::Base);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(base.darker(spin->state & State_Enabled ? 130 : 160));
    painter->setBrush(spin->palette.base());
    painter->drawRoundedRect(QRectF(spin->rect).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter->setPen(Qt::black);
    painter->setBrush(Qt::black);
    const QRect up = subControlRect(CC_SpinBox, spin, SC_SpinBoxUp, widget);
    const QRect down = subControlRect(CC_SpinBox, spin, SC_SpinBoxDown, widget);
    painter->drawPath(triangle(centredBox(up, 6, 4), Direction::Up));
    painter->drawPath(triangle(centredBox(down, 6, 4), Direction::Down));
    painter->restore();
}

// Paints only the parts named in subControls, back to front, so that the buttons and the slider
// cover the groove. The rectangles come from the base style, as subControlRect() has no case for
// scroll bars.
void ApplicationStyle::drawScrollBar(const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!bar)
        return;
    const ScrollBarColors colors = scrollBarColors(StyleProperties::flag(widget, "nuvv_dark_theme"));
    const bool vertical = bar->orientation == Qt::Vertical;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(colors.outline);
    if (bar->subControls & SC_ScrollBarGroove)
        painter->fillRect(QRectF(subControlRect(CC_ScrollBar, bar, SC_ScrollBarGroove, widget)), colors.groove);

    // The arrow box is 6 by 4 on vertical bars and 4 by 6 on horizontal ones, so the triangle
    // keeps its shape when it turns. fillPath() ignores the pen and takes its colour directly.
    const auto drawButton = [&](SubControl subControl, Direction direction) {
        const QRectF cell =
            QRectF(subControlRect(CC_ScrollBar, bar, subControl, widget)).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setBrush(colors.fill);
        painter->drawRect(cell);
        painter->fillPath(triangle(centredBox(cell, vertical ? 6 : 4, vertical ? 4 : 6), direction), colors.outline);
    };
    if (bar->subControls & SC_ScrollBarAddLine)
        drawButton(SC_ScrollBarAddLine, vertical ? Direction::Down : Direction::Right);
    if (bar->subControls & SC_ScrollBarSubLine)
        drawButton(SC_ScrollBarSubLine, vertical ? Direction::Up : Direction::Left);
    if (bar->subControls & SC_ScrollBarSlider) {
        painter->setBrush(colors.fill);
        painter->drawRect(
            QRectF(subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget)).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter->restore();
}

// Paints the groove, the filled part and the handle, in that order. A valid nuvv_handle_color
// turns on the fill and a round handle in that colour; without it the slider has a plain groove
// and a knob picture.
void ApplicationStyle::drawSlider(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!slider)
        return;
    painter->save();
    const QColor handleColor = StyleProperties::color(widget, "nuvv_handle_color");
    const QRectF groove = subControlRect(CC_Slider, slider, SC_SliderGroove, widget);
    const QColor grooveColor = handleColor.isValid() ? QColor("#e9e9e9") : QColor(191, 191, 191);
    painter->setPen(grooveColor);
    painter->setBrush(grooveColor);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->drawRoundedRect(groove, 2, 2);

    const auto* sliderWidget = qobject_cast<const QSlider*>(widget);
    // An empty range has no defined fill length.
    if (handleColor.isValid() && sliderWidget && sliderWidget->maximum() != sliderWidget->minimum()) {
        // The length to cut off the groove: value 30 in a range of 0 to 100 on a groove 200 wide
        // leaves 70 * 200 / 100 = 140 uncoloured and 60 filled. The cast to qreal keeps the
        // fraction that integer division would lose.
        const qreal unfilled = qreal(sliderWidget->maximum() - sliderWidget->value()) * groove.width() /
                               (sliderWidget->maximum() - sliderWidget->minimum());
        painter->setPen(handleColor.lighter(130));
        painter->setBrush(handleColor.lighter(130));
        // In a right-to-left layout the cut is made on the left, so the fill grows from the right
        // edge.
        const QRectF fill = QApplication::layoutDirection() == Qt::RightToLeft
                                ? groove.adjusted(unfilled, 0, 0, 0)
                                : groove.adjusted(0, 0, -unfilled, 0);
        painter->drawRoundedRect(fill, 2, 2);
    }
    painter->setRenderHint(QPainter::Antialiasing, false);

    if (slider->subControls & SC_SliderHandle) {
        // Pulled in by a pixel on each side, which leaves room for the pen running along the
        // ellipse's edge.
        const QRectF handle =
            QRectF(subControlRect(CC_Slider, slider, SC_SliderHandle, widget)).adjusted(1, 1, -1, -1);
        const bool sunken = slider->state & State_Sunken;
        if (handleColor.isValid()) {
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(sunken ? handleColor : handleColor.darker(130));
            painter->setBrush(sunken ? handleColor.lighter(130) : handleColor);
            painter->drawEllipse(handle);
            painter->setRenderHint(QPainter::Antialiasing, false);
        } else {
            const QIcon knob = WidgetResources::icon(sunken ? QStringLiteral("knob2.svg") : QStringLiteral("knob1.svg"));
            painter->drawPixmap(handle.toRect(), knob.pixmap(handle.size().toSize()));
        }
    }
    painter->restore();
}

/*
 * Styles a square, checkable icon tab and builds the bar it stands on. Both take their background
 * from barColor, so an idle tab blends into the bar.
 */
#include "chat_v2/pickertabbutton.h"

#include "widgets/roundedrecteffect.h"
#include "widgets/widgetutils.h"

const QColor PickerTabButton::barColor(0x27, 0x29, 0x30);

PickerTabButton::PickerTabButton(const QIcon& icon, QWidget* parent)
    : Button(icon, parent)
{
    setCheckable(true);
    setBorderWidth(0);
    setRadius(0);
    setIconSize(QSize(24, 24));
    setFixedSize(40, 40);
    const QColor chosen = QColor(0x31, 0x35, 0x3F).lighter(150);
    setBackgroundColor(Normal, barColor);
    // Each lighter(150) multiplies the HSV value by 1.5: 48 becomes 72, then 108.
    setBackgroundColor(Hover, barColor.lighter(150).lighter(150));
    setBackgroundColor(Pressed, chosen);
    setBackgroundColor(CheckedHover, chosen);
}

QWidget* PickerTabButton::createBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(bar, barColor);
    auto* effect = new RoundedRectEffect(WidgetUtils::TopLeft | WidgetUtils::TopRight, bar);
    // The effect gets a copy of the palette, so the bar's colour must be set before this.
    effect->setPalette(bar->palette());
    effect->setBackgroundRole(QPalette::Window);
    bar->setGraphicsEffect(effect);
    return bar;
}

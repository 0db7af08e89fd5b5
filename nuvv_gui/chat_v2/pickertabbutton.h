#pragma once

#include "widgets/button.h"

// A category tab of the composer's pickers: a 40-pixel square on the dark tab bar, lighter
// while hovered and lighter still while chosen.
class PickerTabButton : public Button
{
    Q_OBJECT

public:
    // The colour of the tab bar behind the tabs.
    static const QColor barColor;

    PickerTabButton(const QIcon& icon, QWidget* parent);

    // The dark bar the tabs sit on, its top corners rounded.
    static QWidget* createBar(QWidget* parent);
};

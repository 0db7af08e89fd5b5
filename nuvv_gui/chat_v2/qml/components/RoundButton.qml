import QtQuick 2.6
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// A round push button with one icon per state: a radius of 28 makes a 28 x 28 circle.
Button {
    id: control

    property int radius: 10
    property color backgroundColor: "#ffffff"
    property url icon: ""
    property url iconHover: ""
    property url iconPressed: ""
    property url iconChecked: ""
    property url iconDisabled: ""
    property url iconCheckedHover: ""
    property url iconCheckedPressed: ""
    property url iconCheckedDisabled: ""

    function isSet(url) {
        return url.toString() !== ""
    }
    function either(checkedIcon, uncheckedIcon) {
        var chosen = checked ? checkedIcon : uncheckedIcon
        return isSet(chosen) ? chosen : icon
    }

    // The first state that holds wins; checked without a checked icon shows none.
    iconSource: {
        if (!pressed && !hovered && enabled && !checked)
            return icon
        if (pressed)
            return either(iconCheckedPressed, iconPressed)
        if (hovered)
            return either(iconCheckedHover, iconHover)
        if (!enabled)
            return either(iconCheckedDisabled, iconDisabled)
        if (checked && isSet(iconChecked))
            return iconChecked
        return ""
    }

    style: ButtonStyle {
        background: Rectangle {
            implicitWidth: control.radius
            implicitHeight: control.radius
            radius: control.radius
            color: control.backgroundColor
        }
    }
}

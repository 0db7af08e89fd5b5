import QtQuick 2.6

// A white ring that grows from almost nothing to full size, again and again.
Item {
    id: animation

    property alias running: timer.running

    width: parent ? Math.min(parent.width, parent.height) : 0
    height: width

    Rectangle {
        id: ring
        objectName: "ring"
        anchors.fill: parent
        color: "transparent"
        radius: width / 2
        border.color: "white"
        border.width: 2
        transform: Scale {
            id: scale
            origin.x: ring.width / 2
            origin.y: ring.height / 2
            xScale: 0.1
            yScale: 0.1
        }
    }

    Timer {
        id: timer
        interval: 33
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            scale.xScale = scale.xScale >= 1.0 ? 0.025 : scale.xScale + 0.025
            scale.yScale = scale.yScale >= 1.0 ? 0.025 : scale.yScale + 0.025
        }
    }
}

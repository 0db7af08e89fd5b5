import QtQuick 2.6
import QtMultimedia 5.6
import zubb.qmlcomponents 1.0

// The call pop-up's video: the other party's picture filling the area and the own
// camera in a small mirrored frame that the user can drag anywhere inside it.
Rectangle {
    id: area
    color: "#31353f"

    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    VideoSource { id: remoteSource }
    VideoSource { id: localSource }
    VideoFeed { id: remoteFeed; source: remoteSource }
    VideoFeed { id: localFeed; source: localSource }

    Component.onCompleted: {
        qml_popupCallAreaController.remoteVideoSource = remoteSource
        qml_popupCallAreaController.localVideoSource = localSource
    }

    VideoOutput {
        id: remoteVideo
        objectName: "remoteVideo"
        anchors.fill: parent
        smooth: true
        source: remoteFeed
        visible: !qml_popupCallAreaController.isRemoteVideoMuted
    }

    Image {
        id: avatar
        objectName: "participantAvatar"
        anchors.centerIn: parent
        sourceSize.width: 32
        sourceSize.height: 32
        cache: false
        source: visible ? qml_popupCallAreaController.participantAvatarPixmap : ""
        visible: !remoteVideo.visible && localVideo.visible
    }

    VideoOutput {
        id: localVideo
        objectName: "localVideo"
        z: 1
        smooth: true
        source: localFeed
        visible: !qml_popupCallAreaController.isVideoMuted && qml_popupCallAreaController.isCamAvailable

        // Fractions of the area where a drag left it; 0 while it sits in its corner.
        property real xFraction: 0
        property real yFraction: 0
        readonly property size frame: qml_popupCallAreaController.localFrameSize
        readonly property real frameScale: frame.width > 0 && frame.height > 0
                                      ? Math.min(area.width / frame.width, area.height / frame.height) * 0.3 : 0

        width: frame.width * frameScale
        height: frame.height * frameScale
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 5
        anchors.rightMargin: 5

        transform: Rotation {
            origin.x: localVideo.width / 2
            axis { x: 0; y: 1; z: 0 }
            angle: 180
        }

        function clamp(value, limit) {
            return Math.max(0, Math.min(value, limit))
        }
        function applyFractions() {
            if (xFraction > 0)
                x = clamp(xFraction * area.width, area.width - width)
            if (yFraction > 0)
                y = clamp(yFraction * area.height, area.height - height)
        }

        MouseArea {
            id: dragArea
            objectName: "localVideoDrag"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            drag.target: localVideo
            drag.minimumX: 0
            drag.minimumY: 0
            drag.maximumX: area.width - localVideo.width
            drag.maximumY: area.height - localVideo.height
            onPressed: {
                localVideo.anchors.top = undefined
                localVideo.anchors.right = undefined
            }
            onReleased: {
                localVideo.xFraction = localVideo.x / area.width
                localVideo.yFraction = localVideo.y / area.height
            }
        }
    }

    onWidthChanged: localVideo.applyFractions()
    onHeightChanged: localVideo.applyFractions()
}

import QtQuick 2.6
import QtQuick.Controls 1.4
import QtQuick.Layouts 1.3
import QtMultimedia 5.6
import zubb.qmlcomponents 1.0
import "./components"

// The one-to-one call area. Everything shown is bound to the controller, every action
// calls it: the scene keeps no state of the call.
Rectangle {
    id: root
    objectName: "callArea"

    readonly property var controller: qml_callAreaController
    readonly property bool calling: controller.isConnecting || controller.isRinging || controller.isInitiating
    readonly property string resources: "qrc:/nuvv_gui/chat_v2/resources/"

    color: controller.backgroundColor
    focus: true
    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        id: topBar
        objectName: "topBar"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.right: parent.right
        height: 40
        z: remoteVideo.z + 1
        color: "transparent"
        visible: fullScreenButton.checked

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10

            Image {
                objectName: "topBarAvatar"
                source: controller.participantAvatarPixmap
                sourceSize.width: 32
                sourceSize.height: 32
                cache: false
            }
            Text {
                objectName: "topBarName"
                color: "white"
                font: controller.textFont
                // The peer chooses the name: shown as typed, never as markup.
                textFormat: Text.PlainText
                text: controller.participantNickname
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    Rectangle {
        id: placeholder
        objectName: "placeholder"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.bottom: bottomBar.top
        color: controller.backgroundColor
        visible: !remoteVideo.visible

        RingingAnimation {
            id: ringing
            objectName: "ringingAnimation"
            anchors.centerIn: parent
            visible: root.calling
            running: visible
            width: visible ? 100 : 0
        }
        Image {
            objectName: "bigAvatar"
            anchors.centerIn: parent
            source: controller.participantAvatarPixmapBig
            sourceSize.width: 64
            sourceSize.height: 64
            cache: false
        }
    }

    VideoFeed {
        id: remoteFeed
        source: controller.remoteVideoSource
    }

    VideoFeed {
        id: localFeed
        source: controller.localVideoSource
    }

    VideoOutput {
        id: remoteVideo
        objectName: "remoteVideo"
        anchors.fill: placeholder
        source: remoteFeed
        visible: !controller.isRemoteVideoMuted && controller.isInProgress && !controller.isCallPopupVisible
    }

    VideoOutput {
        id: localVideo
        objectName: "localVideo"

        readonly property size frame: controller.localFrameSize
        readonly property real fit: frame.width > 0 && frame.height > 0
                                    ? Math.min(root.width / frame.width, root.height / frame.height) : 0
        // Where a drag left the picture, relative to the area; 0 keeps the place.
        property real xRatio: 0
        property real yRatio: 0

        function followWidth() {
            if (xRatio > 0)
                x = Math.min(xRatio * root.width, root.width - width)
        }
        function followHeight() {
            if (yRatio > 0)
                y = Math.min(yRatio * root.height, root.height - height - bottomBar.height)
        }

        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 5
        anchors.rightMargin: 5
        z: bottomBar.z + 1
        width: frame.width * fit * 0.3
        height: frame.height * fit * 0.3
        source: localFeed
        visible: !controller.isVideoMuted && !controller.isCallPopupVisible && controller.isCamAvailable
        transform: Rotation {
            origin.x: localVideo.width / 2
            origin.y: localVideo.height / 2
            axis.x: 0
            axis.y: 1
            axis.z: 0
            angle: 180
        }
        onWidthChanged: followWidth()
        onHeightChanged: followHeight()

        Connections {
            target: root
            function onWidthChanged() { localVideo.followWidth() }
            function onHeightChanged() { localVideo.followHeight() }
        }

        MouseArea {
            id: dragArea
            objectName: "localVideoDrag"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            propagateComposedEvents: true
            drag.target: localVideo
            drag.axis: Drag.XAndYAxis
            drag.minimumX: 0
            drag.maximumX: root.width - localVideo.width
            drag.minimumY: 0
            drag.maximumY: root.height - localVideo.height - bottomBar.height
            onPressed: {
                localVideo.anchors.top = undefined
                localVideo.anchors.right = undefined
            }
            drag.onActiveChanged: {
                if (!drag.active) {
                    localVideo.xRatio = localVideo.x / root.width
                    localVideo.yRatio = localVideo.y / root.height
                }
            }
        }
    }

    Rectangle {
        id: bottomBar
        objectName: "bottomBar"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        height: 40
        z: remoteVideo.z + 1
        color: controller.bottomBarColor

        RowLayout {
            id: bar
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 5

            // The buttons from add participant to resume stay centred in the bar.
            function visibleWidth(item) {
                return item.visible ? item.width + spacing : 0
            }
            readonly property real middleWidth: visibleWidth(addButton) + visibleWidth(fullScreenButton)
                                                + visibleWidth(cameraButton) + visibleWidth(chatButton)
                                                + visibleWidth(microphoneButton) + visibleWidth(resumeButton)
                                                - spacing
            // The label on the right keeps at least its narrowest width: the centring gives way
            // first in a bar too narrow for both (a large scale factor).
            readonly property real rightWidth: holdLabel.visible ? holdLabel.Layout.minimumWidth
                                                                 : durationLabel.implicitWidth
            function leftSpacerWidth() {
                var centred = (width - middleWidth - anchors.leftMargin) / 2 - hangUpButton.width - spacing
                        - visibleWidth(audioAnswerButton) - visibleWidth(videoAnswerButton)
                var room = width - visibleWidth(audioAnswerButton) - visibleWidth(videoAnswerButton)
                        - hangUpButton.width - middleWidth - rightWidth - 4 * spacing
                return Math.max(0, Math.min(centred, room))
            }

            RoundButton {
                id: audioAnswerButton
                objectName: "audioAnswerButton"
                radius: 28
                backgroundColor: "#74C31A"
                icon: root.resources + "call.svg"
                visible: controller.isInitiating && controller.isIncoming
                onClicked: controller.accept(false)
            }
            RoundButton {
                id: videoAnswerButton
                objectName: "videoAnswerButton"
                radius: 28
                backgroundColor: "#74C31A"
                icon: root.resources + "video_white.svg"
                visible: controller.isInitiating && controller.isIncoming && controller.isCamAvailable
                onClicked: controller.accept(true)
            }
            RoundButton {
                id: hangUpButton
                objectName: "hangUpButton"
                radius: 28
                backgroundColor: "#DF172F"
                icon: root.resources + "end_call.svg"
                onClicked: controller.endCall()
            }
            Item {
                id: leftSpacer
                objectName: "leftSpacer"
                Layout.minimumWidth: bar.leftSpacerWidth()
                Layout.maximumWidth: bar.leftSpacerWidth()
                width: bar.leftSpacerWidth()
                Connections {
                    target: controller
                    function onStateChanged() { leftSpacer.width = bar.leftSpacerWidth() }
                }
            }
            RoundButton {
                id: addButton
                objectName: "addParticipantButton"
                radius: 28
                backgroundColor: "white"
                icon: root.resources + "addPeople.svg"
                visible: controller.isAddPeopleButtonVisible
                onClicked: {
                    var place = mapToItem(root, 0, 0)
                    controller.showAddParticipantMenu(Qt.rect(place.x, place.y, width, height))
                }
            }
            RoundButton {
                id: fullScreenButton
                objectName: "fullScreenButton"
                radius: 28
                backgroundColor: "white"
                checkable: true
                checked: controller.isFullScreenState
                icon: root.resources + "fullScreen.svg"
                iconPressed: root.resources + "shrink.svg"
                iconChecked: root.resources + "shrink.svg"
                iconCheckedHover: root.resources + "shrink.svg"
                iconCheckedDisabled: root.resources + "shrink.svg"
                onClicked: controller.setFullScreenState(checked)
                Connections {
                    target: controller
                    function onFullScreenStateChanged() { fullScreenButton.checked = controller.isFullScreenState }
                }
            }
            RoundButton {
                id: cameraButton
                objectName: "cameraButton"
                radius: 28
                backgroundColor: "white"
                checkable: true
                checked: controller.isVideoMuted
                enabled: !controller.isRemoteOnHold && controller.isCamAvailable
                visible: !videoAnswerButton.visible
                icon: root.resources + "video.svg"
                iconPressed: root.resources + "video_disabled.svg"
                iconChecked: root.resources + "video_disabled.svg"
                iconCheckedHover: root.resources + "video_disabled.svg"
                iconDisabled: root.resources + "video_inactive.svg"
                iconCheckedDisabled: root.resources + "video_inactive.svg"
                onClicked: controller.toggleVideo(checked)
                Connections {
                    target: controller
                    function onVideoMutedChanged() { cameraButton.checked = controller.isVideoMuted }
                }
            }
            RoundButton {
                id: chatButton
                objectName: "chatButton"
                radius: 28
                backgroundColor: "white"
                checkable: true
                checked: controller.isCallAreaExpanded
                icon: root.resources + "show_chat.svg"
                iconPressed: root.resources + "hide_chat.svg"
                iconChecked: root.resources + "hide_chat.svg"
                iconCheckedHover: root.resources + "hide_chat.svg"
                iconCheckedDisabled: root.resources + "hide_chat.svg"
                onClicked: controller.setCallAreaExpanded(checked)
                Connections {
                    target: controller
                    function onCallAreaExpanded() { chatButton.checked = controller.isCallAreaExpanded }
                }
            }
            RoundButton {
                id: microphoneButton
                objectName: "microphoneButton"
                radius: 28
                backgroundColor: "white"
                checkable: true
                checked: controller.isMuted
                enabled: !controller.isRemoteOnHold && controller.isMicAvailable
                icon: root.resources + "allowed_headphone.svg"
                iconPressed: root.resources + "muted_headphone.svg"
                iconChecked: root.resources + "muted_headphone.svg"
                iconCheckedHover: root.resources + "muted_headphone.svg"
                iconDisabled: root.resources + "microphone_inactive.svg"
                iconCheckedDisabled: root.resources + "microphone_inactive.svg"
                onClicked: controller.toggleMic(checked)
                Connections {
                    target: controller
                    function onMutedChanged() { microphoneButton.checked = controller.isMuted }
                }
            }
            RoundButton {
                id: resumeButton
                objectName: "resumeButton"
                radius: 28
                backgroundColor: "#74C31A"
                icon: root.resources + "play.svg"
                visible: controller.canResume && controller.isOnHold
                onClicked: controller.resume()
            }
            Item {
                objectName: "rightSpacer"
                Layout.fillWidth: true
            }
            Rectangle {
                id: durationLabel
                objectName: "durationLabel"
                visible: !holdLabel.visible
                radius: 5
                color: controller.bottomBarColor
                implicitWidth: durationText.implicitWidth + 20
                implicitHeight: durationText.implicitHeight + 10
                Text {
                    id: durationText
                    objectName: "durationText"
                    anchors.centerIn: parent
                    color: "white"
                    font: controller.textFont
                    text: root.calling ? qsTr("Calling...") : controller.callDuration
                }
            }
            Rectangle {
                id: holdLabel
                objectName: "holdLabel"
                visible: controller.isOnHold || controller.isRemoteOnHold
                radius: 5
                color: "#DF172F"
                // Narrowed when the bar has no room for the whole line, the words go on two
                // lines rather than out of sight.
                Layout.fillWidth: true
                Layout.maximumWidth: holdText.implicitWidth + 80
                Layout.minimumWidth: Math.min(holdText.implicitWidth, holdLongestWord.width * 2) + 10
                implicitWidth: holdText.implicitWidth + 80
                implicitHeight: Math.min(bar.height, holdText.contentHeight + 10)
                Text {
                    id: holdText
                    objectName: "holdText"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 10)
                    color: "white"
                    font: controller.textFont
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    lineHeight: 0.9
                    text: qsTr("Call is on hold.")
                }
                TextMetrics {
                    id: holdLongestWord
                    font: holdText.font
                    text: holdText.text.split(" ").reduce(function(longest, word) {
                        return word.length > longest.length ? word : longest
                    }, "")
                }
            }
        }
    }
}

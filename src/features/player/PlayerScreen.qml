pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Solvane

// The full-screen live player: the picture, the spinner, the notices, the
// error and locked views, and the controls with the timeshift indicators.
// `channels` are the merged channels to zap through, `index` the one to
// play first.
FocusScope {
    id: page

    property var channels: []
    property int index: 0

    readonly property alias controller: controller
    readonly property bool controlsVisible: controls.shown
    readonly property color accent: "#1FC7A8"
    readonly property color liveRed: "#E5484D"
    readonly property bool isLive: controller.behindSeconds < 3
    readonly property bool showBar: Math.floor(controller.windowSeconds) >= 20

    objectName: "playerScreen"
    focus: true
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.Pane
    Accessible.name: controller.channelName

    function close() { PageStack.pop() }

    function showControls() {
        controls.shown = true
        hideTimer.restart()
    }

    function hideControls() {
        controls.shown = false
        hideTimer.stop()
        page.forceActiveFocus()
    }

    PlayerScreenController {
        id: controller
        channels: page.channels
        index: page.index
        onControlsRequested: page.showControls()
        onSnackBarRequested: text => snack.show(text)
        onCloseRequested: page.close()
    }

    Component.onCompleted: {
        controller.start()
        page.showControls()
    }
    Component.onDestruction: controller.end()

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: page.hideControls()
    }

    Keys.onPressed: event => {
        if (event.isAutoRepeat) {
            event.accepted = true
            return
        }
        switch (event.key) {
        case Qt.Key_Escape:
        case Qt.Key_Back:
            if (controls.shown && !page.activeFocus) page.hideControls()
            else page.close()
            break
        case Qt.Key_Up:
        case Qt.Key_PageUp:
        case Qt.Key_ChannelUp:
            controller.switchBy(-1)
            break
        case Qt.Key_Down:
        case Qt.Key_PageDown:
        case Qt.Key_ChannelDown:
            controller.switchBy(1)
            break
        case Qt.Key_Left:
            controller.seekBy(-10)
            break
        case Qt.Key_Right:
            controller.seekBy(10)
            break
        case Qt.Key_Space:
        case Qt.Key_MediaTogglePlayPause:
        case Qt.Key_MediaPlay:
        case Qt.Key_MediaPause:
            controller.playOrPause()
            break
        case Qt.Key_L:
            controller.goLive()
            break
        case Qt.Key_M:
            controller.toggleMute()
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Select:
            page.showControls()
            playButton.focusItem.forceActiveFocus()
            break
        default:
            event.accepted = false
            return
        }
        event.accepted = true
    }

    Rectangle { anchors.fill: parent; color: "black" }

    MpvVideo {
        id: video
        objectName: "playerVideo"
        anchors.fill: parent
        player: controller.mediaPlayer
        Accessible.role: Accessible.Animation
        Accessible.name: controller.channelName
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onPositionChanged: if (!controls.shown) page.showControls()
        onClicked: controls.shown ? page.hideControls() : page.showControls()
    }

    BusyIndicator {
        objectName: "playerSpinner"
        anchors.centerIn: parent
        running: visible
        visible: controller.buffering && !controller.failed && !controller.locked
        palette.dark: page.accent
    }

    NoticeBubble {
        objectName: "searchBubble"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: controller.searching
        text: L10n.tr.text("playerSearching")
    }

    // Every link failed and the replacement search found nothing.
    ColumnLayout {
        id: errorView
        objectName: "playerErrorView"
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 48)
        visible: controller.failed && !controller.searching && !controller.locked
        spacing: 12
        onVisibleChanged: if (visible) tryAgain.forceActiveFocus()

        SvgIcon {
            Layout.alignment: Qt.AlignHCenter
            width: 56; height: 56
            color: "#FF6B6B"
            name: "signal_off"
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "#F2F2F5"
            font.pixelSize: 18
            font.weight: Font.DemiBold
            text: L10n.tr.text("playerErrorTitle")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "#A0A0AE"
            font.pixelSize: 14
            text: L10n.tr.text("playerErrorBody")
        }
        Flow {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            PlayerTextButton {
                id: tryAgain
                objectName: "tryAgainButton"
                text: L10n.tr.text("playerTryAgain")
                KeyNavigation.right: hideButton
                onClicked: controller.retry()
            }
            PlayerTextButton {
                id: hideButton
                objectName: "hideChannelButton"
                filled: false
                text: L10n.tr.text("playerHideChannel")
                KeyNavigation.left: tryAgain
                onClicked: controller.hideChannel()
            }
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "#A0A0AE"
            font.pixelSize: 12
            text: L10n.tr.text("playerErrorNote")
        }
    }

    ColumnLayout {
        id: lockedView
        objectName: "playerLockedView"
        anchors.centerIn: parent
        visible: controller.locked
        spacing: 12
        onVisibleChanged: if (visible) unlockButton.forceActiveFocus()

        SvgIcon {
            Layout.alignment: Qt.AlignHCenter
            width: 56; height: 56
            color: "#F2F2F5"
            name: "lock_filled"
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            color: "#F2F2F5"
            font.pixelSize: 18
            font.weight: Font.DemiBold
            text: L10n.tr.text("playerLockedTitle")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        PlayerTextButton {
            id: unlockButton
            objectName: "unlockButton"
            Layout.alignment: Qt.AlignHCenter
            text: L10n.tr.text("playerUnlock")
            onClicked: ParentalLock.askPin(page).then(ok => { if (ok) controller.open() })
        }
    }

    NoticeBubble {
        objectName: "noticeBubble"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 72
        width: Math.min(implicitWidth, parent.width - 32)
        visible: controller.notice.length > 0
        text: controller.notice
    }

    CaptionOverlay { anchors.fill: parent; controlsVisible: page.controlsVisible }

    // The controls layer: faded out while hidden, never removed.
    Item {
        id: controls
        objectName: "playerControls"
        property bool shown: true
        anchors.fill: parent
        opacity: shown ? 1 : 0
        enabled: shown
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.Linear } }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.8) }
                GradientStop { position: 0.3; color: "transparent" }
                GradientStop { position: 0.65; color: "transparent" }
                GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.8) }
            }
        }

        RowLayout {
            id: topBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            spacing: 12

            PlayerButton {
                objectName: "backButton"
                toolTip: L10n.tr.text("playerBack")
                icon: "player_back"
                onClicked: page.close()
                // The arrow points to the start side.
                transform: Scale { origin.x: 22; xScale: L10n.rtl ? -1 : 1 }
            }
            ChannelLogo {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 36
                name: controller.channelName
                logo: controller.channelLogo
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    Layout.fillWidth: true
                    color: "white"
                    font.pixelSize: 18
                    font.bold: true
                    elide: Text.ElideRight
                    text: controller.channelName
                }
                Text {
                    Layout.fillWidth: true
                    visible: controller.groupsLine.length > 0
                    color: "#A0A0AE"
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    text: controller.groupsLine
                }
            }
            // The live badge: the red tag while live, else the back-to-live chip.
            Rectangle {
                objectName: "liveTag"
                visible: page.isLive
                radius: 4
                color: page.liveRed
                implicitWidth: liveText.implicitWidth + 12
                implicitHeight: liveText.implicitHeight + 6
                Accessible.role: Accessible.StaticText
                Accessible.name: liveText.text
                Text {
                    id: liveText
                    anchors.centerIn: parent
                    color: "white"
                    font.pixelSize: 12
                    font.bold: true
                    text: L10n.tr.text("playerLive")
                }
            }
            TvFocusable {
                objectName: "backToLive"
                visible: !page.isLive
                radius: 16
                implicitWidth: chip.implicitWidth + 20
                implicitHeight: 32
                tapAction: () => controller.goLive()
                Accessible.role: Accessible.Button
                Accessible.name: L10n.tr.text("playerBackToLive")
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: Qt.rgba(1, 1, 1, 0.24)
                    Row {
                        id: chip
                        anchors.centerIn: parent
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            color: "white"
                            font.pixelSize: 12
                            text: controller.behindText
                            LayoutMirroring.enabled: false
                        }
                        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 6; height: 6; radius: 3; color: page.liveRed }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            color: "white"
                            font.pixelSize: 12
                            font.bold: true
                            text: L10n.tr.text("playerBackToLive")
                        }
                    }
                }
            }
        }

        // Channel column on the end side.
        ColumnLayout {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            PlayerButton {
                objectName: "previousChannel"
                toolTip: L10n.tr.text("playerPreviousChannel")
                icon: "expand_less"
                onClicked: controller.switchBy(-1)
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                color: "white"
                font.pixelSize: 12
                text: controller.number + "/" + controller.count
                LayoutMirroring.enabled: false
            }
            PlayerButton {
                objectName: "nextChannel"
                toolTip: L10n.tr.text("playerNextChannel")
                icon: "expand_more"
                onClicked: controller.switchBy(1)
            }
        }

        PlayerButton {
            id: playButton
            objectName: "playButton"
            anchors.centerIn: parent
            diameter: 64
            visible: !errorView.visible && !lockedView.visible
            toolTip: L10n.tr.text(controller.playing ? "playerPause" : "playerPlay")
            icon: controller.playing ? "pause" : "play"
            onClicked: controller.playOrPause()
        }

        // The timeshift bar, always left to right with the live end at the right.
        RowLayout {
            id: timeshiftBar
            objectName: "timeshiftBar"
            property real dragBehind: -1
            readonly property int total: Math.floor(controller.windowSeconds)
            readonly property real shownBehind: Math.max(0, Math.min(total, dragBehind >= 0 ? dragBehind : Math.floor(controller.behindSeconds)))
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            visible: page.showBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.bottomMargin: 56
            spacing: 8
            Text {
                color: "white"
                font.pixelSize: 12
                text: "-" + controller.clock(controller.windowSeconds)
            }
            Slider {
                id: slider
                objectName: "timeshiftSlider"
                Layout.fillWidth: true
                from: 0
                to: Math.max(1, timeshiftBar.total)
                stepSize: 1
                value: timeshiftBar.total - timeshiftBar.shownBehind
                Accessible.name: L10n.tr.text("playerLive")
                onMoved: timeshiftBar.dragBehind = timeshiftBar.total - value
                onPressedChanged: {
                    if (pressed) return
                    const behind = Math.round(timeshiftBar.total - value)
                    timeshiftBar.dragBehind = -1
                    controller.seekBehind(behind)
                }
                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.availableWidth
                    height: 3
                    radius: 1.5
                    color: Qt.rgba(1, 1, 1, 0.24)
                    Rectangle { width: slider.visualPosition * parent.width; height: parent.height; radius: 1.5; color: page.accent }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: 14; height: 14; radius: 7
                    color: page.accent
                    border.width: slider.activeFocus ? 2 : 0
                    border.color: "white"
                }
            }
            Text {
                color: "white"
                font.pixelSize: 12
                text: timeshiftBar.shownBehind >= 3 ? "-" + controller.clock(Math.round(timeshiftBar.shownBehind))
                                                    : L10n.tr.text("playerLive")
            }
        }

        RowLayout {
            id: bottomBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            PlayerButton {
                objectName: "muteButton"
                toolTip: L10n.tr.text(controller.muted ? "playerUnmute" : "playerMute")
                icon: controller.muted ? "volume_off" : "volume_up"
                onClicked: { controller.toggleMute(); page.showControls() }
            }
            PlayerButton {
                objectName: "captionsButton"
                toolTip: L10n.tr.text("captionsTitle")
                icon: "closed_caption"
                onClicked: captionSheet.open()
            }
            Item { Layout.fillWidth: true }
            Row {
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                spacing: 8
                Repeater {
                    model: [{ name: "back30", seconds: -30, key: "playerBack30", icon: "replay_30" },
                            { name: "back10", seconds: -10, key: "playerBack10", icon: "replay_10" },
                            { name: "forward10", seconds: 10, key: "playerForward10", icon: "forward_10" }]
                    PlayerButton {
                        required property var modelData
                        objectName: modelData.name
                        enabled: modelData.seconds < 0 || !page.isLive
                        toolTip: L10n.tr.text(modelData.key)
                        icon: modelData.icon
                        onClicked: controller.seekBy(modelData.seconds)
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }
    }

    SnackBar { id: snack }
    CaptionSheet { id: captionSheet }
}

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
        text: (L10n.language, L10n.text("playerSearching"))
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
            body: "<path fill='currentColor' d='M23.64 7c-.45-.34-4.93-4-11.64-4-1.5 0-2.89.19-4.15.48L18.18 13.8 23.64 7zm-6.6 8.22L3.27 1.44 2 2.72l2.05 2.06C1.91 5.76.59 6.82.36 7l11.63 14.49.01.01.01-.01 3.9-4.86 3.32 3.32 1.27-1.27-3.46-3.46z'/>"
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "#F2F2F5"
            font.pixelSize: 18
            font.weight: Font.DemiBold
            text: (L10n.language, L10n.text("playerErrorTitle"))
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "#A0A0AE"
            font.pixelSize: 14
            text: (L10n.language, L10n.text("playerErrorBody"))
        }
        Flow {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            PlayerTextButton {
                id: tryAgain
                objectName: "tryAgainButton"
                text: (L10n.language, L10n.text("playerTryAgain"))
                KeyNavigation.right: hideButton
                onClicked: controller.retry()
            }
            PlayerTextButton {
                id: hideButton
                objectName: "hideChannelButton"
                filled: false
                text: (L10n.language, L10n.text("playerHideChannel"))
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
            text: (L10n.language, L10n.text("playerErrorNote"))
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
            body: "<path fill='currentColor' d='M18 8h-1V6c0-2.76-2.24-5-5-5S7 3.24 7 6v2H6c-1.1 0-2 .9-2 2v10c0 1.1.9 2 2 2h12c1.1 0 2-.9 2-2V10c0-1.1-.9-2-2-2zm-6 9c-1.1 0-2-.9-2-2s.9-2 2-2 2 .9 2 2-.9 2-2 2zm3.1-9H8.9V6c0-1.71 1.39-3.1 3.1-3.1 1.71 0 3.1 1.39 3.1 3.1v2z'/>"
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            color: "#F2F2F5"
            font.pixelSize: 18
            font.weight: Font.DemiBold
            text: (L10n.language, L10n.text("playerLockedTitle"))
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        PlayerTextButton {
            id: unlockButton
            objectName: "unlockButton"
            Layout.alignment: Qt.AlignHCenter
            text: (L10n.language, L10n.text("playerUnlock"))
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
                toolTip: (L10n.language, L10n.text("playerBack"))
                iconBody: "<path fill='currentColor' d='M20 11H7.83l5.59-5.59L12 4l-8 8 8 8 1.41-1.41L7.83 13H20v-2z'/>"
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
                    text: (L10n.language, L10n.text("playerLive"))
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
                Accessible.name: (L10n.language, L10n.text("playerBackToLive"))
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
                            text: (L10n.language, L10n.text("playerBackToLive"))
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
                toolTip: (L10n.language, L10n.text("playerPreviousChannel"))
                iconBody: "<path fill='currentColor' d='M7.41 15.41L12 10.83l4.59 4.58L18 14l-6-6-6 6z'/>"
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
                toolTip: (L10n.language, L10n.text("playerNextChannel"))
                iconBody: "<path fill='currentColor' d='M7.41 8.59L12 13.17l4.59-4.58L18 10l-6 6-6-6 1.41-1.41z'/>"
                onClicked: controller.switchBy(1)
            }
        }

        PlayerButton {
            id: playButton
            objectName: "playButton"
            anchors.centerIn: parent
            diameter: 64
            visible: !errorView.visible && !lockedView.visible
            toolTip: (L10n.language, L10n.text(controller.playing ? "playerPause" : "playerPlay"))
            iconBody: controller.playing
                      ? "<path fill='currentColor' d='M6 19h4V5H6v14zm8-14v14h4V5h-4z'/>"
                      : "<path fill='currentColor' d='M8 5v14l11-7z'/>"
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
                Accessible.name: (L10n.language, L10n.text("playerLive"))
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
                                                    : (L10n.language, L10n.text("playerLive"))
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
                toolTip: (L10n.language, L10n.text(controller.muted ? "playerUnmute" : "playerMute"))
                iconBody: controller.muted
                          ? "<path fill='currentColor' d='M16.5 12c0-1.77-1.02-3.29-2.5-4.03v2.21l2.45 2.45c.03-.2.05-.41.05-.63zM19 12c0 .94-.2 1.82-.54 2.64l1.51 1.51C20.63 14.91 21 13.5 21 12c0-4.28-2.99-7.86-7-8.77v2.06c2.89.86 5 3.54 5 6.71zM4.27 3L3 4.27 7.73 9H3v6h4l5 5v-6.73l4.25 4.25c-.67.52-1.42.93-2.25 1.18v2.06c1.38-.31 2.63-.95 3.69-1.81L19.73 21 21 19.73l-9-9L4.27 3zM12 4L9.91 6.09 12 8.18V4z'/>"
                          : "<path fill='currentColor' d='M3 9v6h4l5 5V4L7 9H3zm13.5 3c0-1.77-1.02-3.29-2.5-4.03v8.05c1.48-.73 2.5-2.25 2.5-4.02zM14 3.23v2.06c2.89.86 5 3.54 5 6.71s-2.11 5.85-5 6.71v2.06c4.01-.91 7-4.49 7-8.77s-2.99-7.86-7-8.77z'/>"
                onClicked: { controller.toggleMute(); page.showControls() }
            }
            Item { Layout.fillWidth: true }
            Row {
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                spacing: 8
                Repeater {
                    model: [{ name: "back30", seconds: -30, key: "playerBack30" },
                            { name: "back10", seconds: -10, key: "playerBack10" },
                            { name: "forward10", seconds: 10, key: "playerForward10" }]
                    PlayerButton {
                        required property var modelData
                        objectName: modelData.name
                        enabled: modelData.seconds < 0 || !page.isLive
                        toolTip: (L10n.language, L10n.text(modelData.key))
                        iconBody: (modelData.seconds < 0
                                   ? "<path fill='currentColor' d='M12 5V1L7 6l5 5V7c3.31 0 6 2.69 6 6s-2.69 6-6 6-6-2.69-6-6H4c0 4.42 3.58 8 8 8s8-3.58 8-8-3.58-8-8-8z'/>"
                                   : "<path fill='currentColor' d='M12 5V1l5 5-5 5V7c-3.31 0-6 2.69-6 6s2.69 6 6 6 6-2.69 6-6h2c0 4.42-3.58 8-8 8s-8-3.58-8-8 3.58-8 8-8z'/>")
                                  + "<text x='12' y='16' font-size='6' font-family='sans-serif' text-anchor='middle' fill='currentColor'>"
                                  + Math.abs(modelData.seconds) + "</text>"
                        onClicked: controller.seekBy(modelData.seconds)
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }
    }

    SnackBar { id: snack }
}

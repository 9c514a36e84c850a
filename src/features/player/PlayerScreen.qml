pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Solvane

// The full-screen live player. Layers, bottom to top: the picture, the
// spinner, the search bubble, the error and locked views, the notice, the
// channel banner, the caption overlay, the controls, the zap list. Keys go
// to the controller before any control sees them; this page forwards the
// gestures and the controls' actions.
// `channels` is the list a screen's playerChannels() gives, passed on as it
// is; the page zaps through it and plays `index` first.
FocusScope {
    id: page

    property var channels
    property int index: 0
    // The screen's opener, told the channel that played last as the page closes.
    property PlayerOpener opener: null
    // Captions: the caption sheet, opened from the controls' captions button.
    property Component captionSheet: Component { CaptionSheet { captions: captionState } }

    readonly property alias controller: controller
    readonly property bool controlsVisible: controller.overlays.controlsVisible
    readonly property color accent: "#1FC7A8"
    readonly property color liveRed: "#E5484D"
    readonly property bool isLive: !controller.playback.behindLive && !controller.playback.onDemand
    // Under the error and locked views: their texts stay readable over the
    // last picture, however bright (the grey body text keeps 5.9:1 over white).
    readonly property color backdrop: Qt.rgba(0, 0, 0, 0.85)

    objectName: "playerScreen"
    focus: true
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.Pane
    Accessible.name: controller.channel.name

    function close() {
        if (page.opener)
            page.opener.leave(controller.playingKey())
        PageStack.pop()
    }

    function cast() {
        Dialogs.open(castSheet, { channel: controller.currentChannel, onStart: () => controller.playback.pause() })
    }

    function openTrackSheet() {
        Dialogs.open(trackSheet, { controller: controller }).then(choice => {
            if (choice === "guideMatch")
                Dialogs.open(guideMatch, { channel: controller.currentChannel })
        })
    }

    // The captions button: no auto-hide while the caption sheet is open.
    function openCaptionSheet() {
        if (!page.captionSheet)
            return
        controller.overlays.sheetOpened()
        Dialogs.open(page.captionSheet).then(() => controller.overlays.sheetClosed())
    }

    Component { id: castSheet; CastSheet {} }
    CaptionsScreenController { id: captionState }
    Component { id: trackSheet; TrackSheet { controller: controller } }
    Component { id: guideMatch; GuideMatchDialog {} }

    PlayerScreenController {
        id: controller
        objectName: "playerController"
        channels: page.channels
        index: page.index
        page: page
        // Where Select takes the focus: the play button, or the first button
        // of the error or locked view that stands in its place.
        playButton: (errorView.visible ? tryAgain : lockedView.visible ? unlockButton : playButton.focusItem) as Item
        onSnackBarRequested: text => snack.show(text)
        onCloseRequested: page.close()
    }

    Component.onCompleted: controller.start()
    Component.onDestruction: controller.end()
    // Once shown, whatever closed on the way here (a sheet) leaves the keys
    // to this page.
    StackView.onActivated: if (!page.activeFocus) controller.focusPage()

    // What reaches the page itself was not for the player: it stops here, so
    // arrow keys never move the focus onto hidden controls.
    // Tab and Backtab still walk the focus chain.
    Keys.onPressed: event => { event.accepted = event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab }

    Rectangle { anchors.fill: parent; color: "black" }

    // 1. The picture.
    MpvVideo {
        id: video
        objectName: "playerVideo"
        anchors.fill: parent
        player: controller.mediaPlayer
        Accessible.role: Accessible.Animation
        Accessible.name: controller.channel.name
    }

    // Gestures on the whole page: tap, double tap, vertical fling, pointer
    // movement.
    Item {
        id: gestures
        anchors.fill: parent
        property real lastVelocity: 0
        property point lastPointer: Qt.point(-1, -1)
        HoverHandler {
            // Only real movement: items appearing under a still pointer
            // report it too.
            onPointChanged: {
                const p = point.scenePosition
                if (p.x === gestures.lastPointer.x && p.y === gestures.lastPointer.y)
                    return
                const first = gestures.lastPointer.x < 0
                gestures.lastPointer = p
                if (!first)
                    controller.input.pointerMoved()
            }
        }
        TapHandler {
            onSingleTapped: controller.input.tap()
            onDoubleTapped: controller.input.doubleTap()
        }
        DragHandler {
            target: null
            xAxis.enabled: false
            onCentroidChanged: if (active) gestures.lastVelocity = centroid.velocity.y
            onActiveChanged: if (!active) controller.input.dragEnded(gestures.lastVelocity)
        }
    }

    // 2. Buffering.
    BusyIndicator {
        objectName: "playerSpinner"
        anchors.centerIn: parent
        running: visible
        visible: controller.playback.buffering && !controller.playback.failed && !controller.playback.locked
        palette.dark: page.accent
    }

    // 3. The replacement search.
    NoticeBubble {
        objectName: "searchBubble"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: controller.playback.searching
        text: L10n.tr.text("playerSearching")
    }

    // 4. Every link failed and the replacement search found nothing.
    Rectangle {
        objectName: "playerErrorBackdrop"
        anchors.fill: errorView
        anchors.margins: -24
        visible: errorView.visible
        radius: 16
        color: page.backdrop
    }
    ColumnLayout {
        id: errorView
        objectName: "playerErrorView"
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 48)
        visible: controller.playback.failed && !controller.playback.searching && !controller.playback.locked
        spacing: 12
        // With the controls hidden the page keeps the focus: Select brings
        // the controls and moves here.
        onVisibleChanged: {
            if (visible && controller.overlays.controlsVisible)
                tryAgain.forceActiveFocus()
            else if (!visible && (tryAgain.activeFocus || hideButton.activeFocus))
                controller.focusPage()
        }

        SvgIcon {
            Layout.alignment: Qt.AlignHCenter
            size: 56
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
                iconName: "refresh"
                KeyNavigation.right: hideButton
                onClicked: controller.playback.retry()
            }
            PlayerTextButton {
                id: hideButton
                objectName: "hideChannelButton"
                filled: false
                text: L10n.tr.text("playerHideChannel")
                iconName: "visibility_off"
                KeyNavigation.left: tryAgain
                onClicked: controller.playback.hideChannel()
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

    // 5. A parental-locked channel.
    Rectangle {
        objectName: "playerLockedBackdrop"
        anchors.fill: lockedView
        anchors.margins: -24
        visible: lockedView.visible
        radius: 16
        color: page.backdrop
    }
    ColumnLayout {
        id: lockedView
        objectName: "playerLockedView"
        anchors.centerIn: parent
        visible: controller.playback.locked
        spacing: 12
        onVisibleChanged: {
            if (visible && controller.overlays.controlsVisible)
                unlockButton.forceActiveFocus()
            else if (!visible && unlockButton.activeFocus)
                controller.focusPage()
        }

        SvgIcon {
            Layout.alignment: Qt.AlignHCenter
            size: 56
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
            iconName: "lock_open"
            onClicked: ParentalLock.askPin(page).then(ok => { if (ok) controller.playback.open() })
        }
    }

    // 6. Notices (failover, typed numbers, sleep timer).
    NoticeBubble {
        objectName: "noticeBubble"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 72
        width: Math.min(implicitWidth, parent.width - 32)
        visible: controller.playback.notice.length > 0
        text: controller.playback.notice
    }

    // 7. The channel banner after a switch.
    ChannelInfoBanner {
        channel: controller.channel
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        visible: controller.overlays.bannerShown
    }

    // 8. Captions, told whether the controls show; hidden while the zap list
    // is open.
    CaptionOverlay {
        anchors.fill: parent
        captions: captionState
        controlsVisible: page.controlsVisible
        visible: !controller.overlays.zapOpen
    }

    // 9. The controls: faded out while hidden, never removed.
    Item {
        id: controls
        objectName: "playerControls"
        anchors.fill: parent
        opacity: controller.overlays.controlsVisible ? 1 : 0
        enabled: controller.overlays.controlsVisible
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

            IconButton {
                objectName: "backButton"
                toolTip: L10n.tr.text("playerBack")
                icon: "player_back"
                color: "white"
                onClicked: controller.input.requestBack()
                // The arrow points to the start side.
                transform: Scale { origin.x: 20; xScale: L10n.rtl ? -1 : 1 }
            }
            ChannelLogo {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 36
                radius: 6
                fontSize: 14
                name: controller.channel.name
                logo: controller.channel.logo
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
                    horizontalAlignment: Text.AlignLeft
                    text: controller.channel.name
                }
                Text {
                    Layout.fillWidth: true
                    visible: controller.channel.groupsLine.length > 0
                    color: "#A0A0AE"
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    text: controller.channel.groupsLine
                }
            }
            Row {
                objectName: "sleepIndicator"
                visible: controller.tracks.sleepMinutes >= 0
                spacing: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: sleepText.text
                SvgIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "moon"
                    size: 18
                    color: "white"
                }
                Text {
                    id: sleepText
                    anchors.verticalCenter: parent.verticalCenter
                    color: "white"
                    font.pixelSize: 13
                    text: L10n.tr.format("playerSleepIn", { minutes: controller.tracks.sleepMinutes })
                }
            }
            IconButton {
                objectName: "castButton"
                toolTip: L10n.tr.text("playerCast")
                icon: "cast"
                color: "white"
                onClicked: page.cast()
            }
            IconButton {
                objectName: "favoriteButton"
                toolTip: L10n.tr.text(controller.channel.favorite ? "playerRemoveFavorite" : "playerAddFavorite")
                icon: controller.channel.favorite ? "heart" : "heart_outline"
                color: controller.channel.favorite ? page.accent : "white"
                onClicked: controller.channel.toggleFavorite()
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
                visible: !page.isLive && !controller.playback.onDemand
                radius: 16
                implicitWidth: chip.implicitWidth + 20
                implicitHeight: 32
                tapAction: () => controller.playback.goLive()
                accessibleName: L10n.tr.text("playerBackToLive")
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
                            // The mark keeps the minus sign in front in right-to-left text.
                            text: "\u200E" + controller.playback.behindText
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

        // The channel column on the end side.
        ColumnLayout {
            id: channelColumn
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            PlayerButton {
                objectName: "channelListButton"
                Layout.alignment: Qt.AlignHCenter
                toolTip: L10n.tr.text("playerChannelList")
                icon: "list_numbered"
                onClicked: controller.overlays.openZap()
            }
            PlayerButton {
                objectName: "previousChannel"
                Layout.alignment: Qt.AlignHCenter
                toolTip: L10n.tr.text("playerPreviousChannel")
                icon: "expand_less"
                onClicked: controller.input.switchBy(-1)
            }
            Text {
                objectName: "positionText"
                Layout.alignment: Qt.AlignHCenter
                color: "white"
                font.pixelSize: 12
                text: controller.channel.number + "/" + controller.channel.count
                LayoutMirroring.enabled: false
            }
            PlayerButton {
                objectName: "nextChannel"
                Layout.alignment: Qt.AlignHCenter
                toolTip: L10n.tr.text("playerNextChannel")
                icon: "expand_more"
                onClicked: controller.input.switchBy(1)
            }
        }

        // Kept clear of the error and locked views, which sit in the middle.
        PlayerButton {
            id: playButton
            objectName: "playButton"
            anchors.centerIn: parent
            diameter: 64
            visible: !errorView.visible && !lockedView.visible
            toolTip: L10n.tr.text(controller.playback.playing ? "playerPause" : "playerPlay")
            icon: controller.playback.playing ? "pause" : "play"
            onClicked: controller.input.playOrPause()
        }

        // The timeshift bar, always left to right with the live end at the right.
        // An on-demand stream's bar reads its position and length instead.
        RowLayout {
            id: timeshiftBar
            objectName: "timeshiftBar"
            property real dragBehind: -1
            readonly property int total: Math.floor(controller.playback.windowSeconds)
            readonly property real shownBehind: Math.max(0, Math.min(total, dragBehind >= 0 ? dragBehind : Math.floor(controller.playback.behindSeconds)))
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            visible: controller.playback.timeshiftBarShown
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.bottomMargin: 56
            spacing: 8
            Text {
                objectName: "timeshiftStart"
                color: "white"
                font.pixelSize: 12
                text: controller.playback.onDemand ? controller.playback.clock(timeshiftBar.total - timeshiftBar.shownBehind)
                                          : "\u200E-" + controller.playback.clock(controller.playback.windowSeconds)
            }
            Slider {
                id: slider
                objectName: "timeshiftSlider"
                Layout.fillWidth: true
                from: 0
                to: Math.max(1, timeshiftBar.total)
                stepSize: 1
                value: timeshiftBar.total - timeshiftBar.shownBehind
                Accessible.name: controller.playback.onDemand ? controller.playback.clock(timeshiftBar.total - timeshiftBar.shownBehind)
                                                       + " / " + controller.playback.clock(timeshiftBar.total)
                                                     : L10n.tr.text("playerLive")
                onMoved: timeshiftBar.dragBehind = timeshiftBar.total - value
                onPressedChanged: {
                    if (pressed) return
                    const behind = Math.round(timeshiftBar.total - value)
                    timeshiftBar.dragBehind = -1
                    controller.playback.seekBehind(behind)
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
                objectName: "timeshiftEnd"
                color: "white"
                font.pixelSize: 12
                text: controller.playback.onDemand ? controller.playback.clock(timeshiftBar.total)
                      : timeshiftBar.shownBehind >= 3 ? "\u200E-" + controller.playback.clock(Math.round(timeshiftBar.shownBehind))
                                                      : L10n.tr.text("playerLive")
            }
        }

        NowNextPanel {
            channel: controller.channel
            visible: controller.channel.hasNowNext
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.right: parent.right
            anchors.rightMargin: 76
            anchors.bottom: parent.bottom
            anchors.bottomMargin: controller.playback.nowNextBottom
        }

        Item {
            id: bottomBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            height: 40

            IconButton {
                objectName: "muteButton"
                anchors.left: parent.left
                toolTip: L10n.tr.text(controller.input.muted ? "playerUnmute" : "playerMute")
                icon: controller.input.muted ? "volume_off" : "volume_up"
                color: "white"
                onClicked: controller.input.toggleMute()
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                spacing: 8
                Repeater {
                    model: [{ name: "back30", seconds: -30, key: "playerBack30", icon: "replay_30" },
                            { name: "back10", seconds: -10, key: "playerBack10", icon: "replay_10" },
                            { name: "forward10", seconds: 10, key: "playerForward10", icon: "forward_10" }]
                    IconButton {
                        required property var modelData
                        objectName: modelData.name
                        enabled: modelData.seconds < 0 || !page.isLive
                        toolTip: L10n.tr.text(modelData.key)
                        icon: modelData.icon
                        color: "white"
                        onClicked: controller.playback.seekBy(modelData.seconds)
                    }
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 4
                IconButton {
                    objectName: "recordButton"
                    toolTip: L10n.tr.text(controller.channel.recording ? "playerStopRecording" : "playerRecord")
                    icon: controller.channel.recording ? "stop" : "record_outline"
                    color: controller.channel.recording ? page.liveRed : "white"
                    onClicked: controller.channel.toggleRecording()
                }
                IconButton {
                    objectName: "captionsButton"
                    toolTip: L10n.tr.text("playerCaptions")
                    icon: captionState.switchedOn ? "closed_caption" : "closed_caption_off"
                    color: captionState.switchedOn ? page.accent : "white"
                    onClicked: page.openCaptionSheet()
                }
                IconButton {
                    objectName: "settingsButton"
                    toolTip: L10n.tr.text("playerSettings")
                    icon: "tune"
                    color: "white"
                    onClicked: page.openTrackSheet()
                }
                IconButton {
                    objectName: "fullscreenButton"
                    toolTip: L10n.tr.text(controller.input.fullscreen ? "playerExitFullscreen" : "playerFullscreen")
                    icon: controller.input.fullscreen ? "fullscreen_exit" : "fullscreen"
                    color: "white"
                    onClicked: controller.input.toggleFullscreen()
                }
            }
        }
    }

    // 10. The zap list: opens at the playing channel each time.
    ZapList {
        id: zapList
        controller: controller
        visible: controller.overlays.zapOpen
        onVisibleChanged: if (visible) zapList.reopen()
        onPicked: position => controller.overlays.pickFromZap(position)
        onCloseRequested: controller.overlays.closeZap()
    }

    SnackBar { id: snack }
}

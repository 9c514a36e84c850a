pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Solvane

// The player's controls over the picture: the top bar (back, channel, sleep
// indicator, cast, favourite, the live badge), the channel column, play and
// pause, the timeshift bar, the now-and-next panel and the bottom bar (mute,
// seeking, record, captions, settings, full screen). Faded out while hidden,
// never removed. The sheets they open are the page's.
Item {
    id: controls

    required property PlayerScreenController controller
    // The shell's captions state (`switchedOn`); none without captions.
    property var captions: null
    readonly property bool captionsOn: captions ? captions.switchedOn : false
    // The error or locked view stands in the middle: no play button there.
    property bool centreTaken: false
    readonly property playbackStatus status: controller.playback.status
    readonly property playingChannel channel: controller.channel.info
    // Where Select takes the focus.
    readonly property Item playFocusItem: playButton.focusItem
    readonly property color accent: "#1FC7A8"
    readonly property color liveRed: "#E5484D"

    signal castRequested()
    signal captionsRequested()
    signal settingsRequested()

    objectName: "playerControls"
    opacity: controller.overlays.state.controlsVisible ? 1 : 0
    enabled: controller.overlays.state.controlsVisible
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
            disc: false
            diameter: 40
            objectName: "backButton"
            toolTip: L10n.tr.text("playerBack")
            icon: "player_back"
            color: "white"
            onClicked: controls.controller.input.requestBack()
            // The arrow points to the start side.
            mirrorIcon: L10n.rtl
        }
        ChannelLogo {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 36
            radius: 6
            fontSize: 14
            name: controls.channel.name
            logo: controls.channel.logo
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
                text: controls.channel.name
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                visible: controls.channel.groupsLine.length > 0
                color: "#A0A0AE"
                font.pixelSize: 13
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                text: controls.channel.groupsLine
            }
        }
        Row {
            objectName: "sleepIndicator"
            visible: controls.controller.tracks.sleepMinutes >= 0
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
                text: L10n.tr.format("playerSleepIn", { minutes: controls.controller.tracks.sleepMinutes })
            }
        }
        PlayerButton {
            disc: false
            diameter: 40
            objectName: "castButton"
            toolTip: L10n.tr.text("playerCast")
            icon: "cast"
            color: "white"
            onClicked: controls.castRequested()
        }
        PlayerButton {
            disc: false
            diameter: 40
            objectName: "favoriteButton"
            toolTip: L10n.tr.text(controls.channel.favorite ? "playerRemoveFavorite" : "playerAddFavorite")
            icon: controls.channel.favorite ? "heart" : "heart_outline"
            color: controls.channel.favorite ? controls.accent : "white"
            onClicked: controls.controller.channel.toggleFavorite()
        }
        // The live badge: the red tag while live, else the back-to-live chip.
        Rectangle {
            objectName: "liveTag"
            visible: controls.status.live && !controls.centreTaken
            radius: 4
            color: controls.liveRed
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
            id: backToLive
            objectName: "backToLive"
            visible: !controls.status.live && !controls.status.onDemand
            radius: 16
            implicitWidth: chip.implicitWidth + 20
            implicitHeight: 32
            tapAction: () => controls.controller.playback.goLive()
            accessibleName: L10n.tr.text("playerBackToLive")
            frameColor: "transparent"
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
                        text: "\u200E" + controls.status.behindText
                    }
                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 6; height: 6; radius: 3; color: controls.liveRed }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        color: "white"
                        font.pixelSize: 12
                        font.bold: true
                        text: L10n.tr.text("playerBackToLive")
                    }
                }
            }
            PlayerFocusRing {
                shown: backToLive.focused
                innerRadius: 16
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
            onClicked: controls.controller.overlays.openZap()
        }
        PlayerButton {
            objectName: "previousChannel"
            Layout.alignment: Qt.AlignHCenter
            toolTip: L10n.tr.text("playerPreviousChannel")
            icon: "expand_less"
            onClicked: controls.controller.input.switchBy(-1)
        }
        Text {
            objectName: "positionText"
            Layout.alignment: Qt.AlignHCenter
            color: "white"
            font.pixelSize: 12
            text: controls.channel.number + "/" + controls.channel.count
            LayoutMirroring.enabled: false
        }
        PlayerButton {
            objectName: "nextChannel"
            Layout.alignment: Qt.AlignHCenter
            toolTip: L10n.tr.text("playerNextChannel")
            icon: "expand_more"
            onClicked: controls.controller.input.switchBy(1)
        }
    }

    // Kept clear of the error and locked views, which sit in the middle.
    PlayerButton {
        id: playButton
        objectName: "playButton"
        anchors.centerIn: parent
        diameter: 64
        visible: !controls.centreTaken
        toolTip: L10n.tr.text(controls.status.playing ? "playerPause" : "playerPlay")
        icon: controls.status.playing ? "pause" : "play"
        onClicked: controls.controller.input.playOrPause()
    }

    PlayerTimeshiftBar {
        playback: controls.controller.playback
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.bottomMargin: 56
    }

    NowNextPanel {
        channel: controls.channel
        visible: controls.channel.hasNowNext
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 76
        anchors.bottom: parent.bottom
        anchors.bottomMargin: controls.status.nowNextBottom
    }

    Item {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        height: 40

        PlayerButton {
            disc: false
            diameter: 40
            objectName: "muteButton"
            anchors.left: parent.left
            toolTip: L10n.tr.text(controls.controller.input.state.muted ? "playerUnmute" : "playerMute")
            icon: controls.controller.input.state.muted ? "volume_off" : "volume_up"
            color: "white"
            onClicked: controls.controller.input.toggleMute()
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
                PlayerButton {
            disc: false
            diameter: 40
                    required property var modelData
                    objectName: modelData.name
                    enabled: modelData.seconds < 0 || !controls.status.live
                    toolTip: L10n.tr.text(modelData.key)
                    icon: modelData.icon
                    color: "white"
                    onClicked: controls.controller.playback.seekBy(modelData.seconds)
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 4
            PlayerButton {
            disc: false
            diameter: 40
                objectName: "recordButton"
                toolTip: L10n.tr.text(controls.channel.recording ? "playerStopRecording" : "playerRecord")
                icon: controls.channel.recording ? "stop" : "record_outline"
                color: controls.channel.recording ? controls.liveRed : "white"
                onClicked: controls.controller.channel.toggleRecording()
            }
            PlayerButton {
            disc: false
            diameter: 40
                objectName: "captionsButton"
                toolTip: L10n.tr.text("playerCaptions")
                icon: controls.captionsOn ? "closed_caption" : "closed_caption_off"
                color: controls.captionsOn ? controls.accent : "white"
                onClicked: controls.captionsRequested()
            }
            PlayerButton {
            disc: false
            diameter: 40
                objectName: "settingsButton"
                toolTip: L10n.tr.text("playerSettings")
                icon: "tune"
                color: "white"
                onClicked: controls.settingsRequested()
            }
            PlayerButton {
            disc: false
            diameter: 40
                objectName: "fullscreenButton"
                toolTip: L10n.tr.text(controls.controller.input.state.fullscreen ? "playerExitFullscreen" : "playerFullscreen")
                icon: controls.controller.input.state.fullscreen ? "fullscreen_exit" : "fullscreen"
                color: "white"
                onClicked: controls.controller.input.toggleFullscreen()
            }
        }
    }
}

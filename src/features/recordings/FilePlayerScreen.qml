import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Solvane

// The player of one recorded file or catch-up address: the picture, play
// and pause, the position, a seek slider and the duration.
Rectangle {
    id: page
    objectName: "filePlayerScreen"

    property string url
    property string title
    property var headers: ({})
    readonly property alias controller: ctl

    color: "black"
    focus: true
    Keys.onEscapePressed: PageStack.pop()
    Keys.onBackPressed: PageStack.pop()
    Keys.onPressed: event => {
        if (event.isAutoRepeat)
            return
        if (event.key === Qt.Key_MediaPlay || event.key === Qt.Key_MediaPause || event.key === Qt.Key_MediaTogglePlayPause) {
            ctl.playOrPause()
            event.accepted = true
        }
    }

    FilePlayerController {
        id: ctl
        url: page.url
        headers: page.headers
    }

    Component.onCompleted: {
        ctl.start()
        playButton.focusItem.forceActiveFocus()
    }
    Component.onDestruction: ctl.end()
    // Once shown, whatever closed on the way here (a sheet) leaves the keys
    // to this page, so Escape and Back leave it; the stack's push leaves the
    // focus on the page itself, and the play button takes it.
    StackView.onActivated: if (!page.activeFocus || page.Window.activeFocusItem === page) playButton.focusItem.forceActiveFocus()

    TopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        color: "black"
        back: true
        title: page.title
    }

    MpvVideo {
        id: video
        objectName: "filePlayerVideo"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: controls.top
        player: ctl.mediaPlayer
    }

    // Transport controls read left to right in every language.
    RowLayout {
        id: controls
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 12

        IconButton {
            id: playButton
            objectName: "playPauseButton"
            icon: ctl.playing ? "pause" : "play"
            toolTip: ctl.playing ? L10n.tr.text("filePlayerPause") : L10n.tr.text("filePlayerPlay")
            onClicked: ctl.playOrPause()
        }
        Text {
            objectName: "positionText"
            text: ctl.positionText
            font: Theme.labelFont
            color: "white"
        }
        Slider {
            id: slider
            objectName: "seekSlider"
            Layout.fillWidth: true
            enabled: ctl.duration > 0
            from: 0
            to: ctl.duration > 0 ? ctl.duration : 1
            // Follows the player except while the user drags it.
            Binding on value {
                when: !slider.pressed
                value: ctl.duration > 0 ? ctl.position : 0
                restoreMode: Binding.RestoreNone
            }
            Material.accent: Theme.primary
            Accessible.name: L10n.tr.text("filePlayerPosition")
            onMoved: ctl.seek(Math.round(value))
            // A slider that greys out drops the focus off the page: it goes
            // to the play button, so the keys still reach the page.
            onEnabledChanged: if (!enabled && (activeFocus || !page.activeFocus)) playButton.focusItem.forceActiveFocus()
        }
        Text {
            objectName: "durationText"
            text: ctl.durationText
            font: Theme.labelFont
            color: "white"
        }
    }
}

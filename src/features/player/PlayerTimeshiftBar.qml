import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Solvane

// The timeshift bar, always left to right with the live end at the right.
// An on-demand stream's bar reads its position and length instead. A drag
// shows where it would go and seeks on release.
RowLayout {
    id: bar

    required property PlayerPlayback playback
    readonly property playbackStatus status: playback.status
    readonly property color accent: "#1FC7A8"

    property real dragBehind: -1
    readonly property int total: Math.floor(status.windowSeconds)
    readonly property real shownBehind: Math.max(0, Math.min(total, dragBehind >= 0 ? dragBehind : Math.floor(status.behindSeconds)))

    objectName: "timeshiftBar"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    visible: status.timeshiftBarShown
    spacing: 8

    Text {
        objectName: "timeshiftStart"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: "white"
        font.pixelSize: 12
        text: bar.status.onDemand ? bar.playback.clock(bar.total - bar.shownBehind)
                                  : "\u200E-" + bar.playback.clock(bar.status.windowSeconds)
    }
    Slider {
        id: slider
        objectName: "timeshiftSlider"
        Layout.fillWidth: true
        from: 0
        to: Math.max(1, bar.total)
        stepSize: 1
        value: bar.total - bar.shownBehind
        // Says where playback stands: the position of an on-demand stream,
        // or how far behind live (live itself only at the live end).
        Accessible.name: bar.status.onDemand ? bar.playback.clock(bar.total - bar.shownBehind) + " / " + bar.playback.clock(bar.total)
                         : bar.shownBehind >= 3 ? "-" + bar.playback.clock(Math.round(bar.shownBehind))
                                                : L10n.tr.text("playerLive")
        // Set while Left or Right steps the handle.
        property bool stepping: false
        Keys.onPressed: event => {
            stepping = event.key === Qt.Key_Left || event.key === Qt.Key_Right
            event.accepted = false
        }
        // A drag or a key step previews; a click that lands in place (no
        // hold follows it) seeks at once.
        onMoved: {
            if (pressed || stepping) {
                stepping = false
                bar.dragBehind = bar.total - value
                return
            }
            bar.dragBehind = -1
            bar.playback.seekBehind(Math.round(bar.total - value))
        }
        // Left and Right move the handle; Up and Down leave the bar from its
        // middle, as for a button there.
        Keys.onUpPressed: event => { event.accepted = SpatialNavigation.move(middle, SpatialNavigation.Up) }
        Keys.onDownPressed: event => { event.accepted = SpatialNavigation.move(middle, SpatialNavigation.Down) }
        Item {
            id: middle
            anchors.centerIn: parent
            width: 40
            height: parent.height
        }
        Component.onCompleted: SpatialNavigation.add(slider)
        Component.onDestruction: SpatialNavigation.remove(slider)
        onPressedChanged: {
            if (pressed) return
            const behind = Math.round(bar.total - value)
            bar.dragBehind = -1
            bar.playback.seekBehind(behind)
        }
        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: slider.availableWidth
            height: 3
            radius: 1.5
            color: Qt.rgba(1, 1, 1, 0.24)
            Rectangle { width: slider.visualPosition * parent.width; height: parent.height; radius: 1.5; color: bar.accent }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: 14; height: 14; radius: 7
            color: bar.accent
            PlayerFocusRing {
                shown: slider.activeFocus
                innerRadius: 7
            }
        }
    }
    Text {
        objectName: "timeshiftEnd"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: "white"
        font.pixelSize: 12
        text: bar.status.onDemand ? bar.playback.clock(bar.total)
              : bar.shownBehind >= 3 ? "\u200E-" + bar.playback.clock(Math.round(bar.shownBehind))
                                     : L10n.tr.text("playerLive")
    }
}

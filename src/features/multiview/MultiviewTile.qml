import QtQuick
import Solvane

// One tile: its channel's picture and a badge with the sound state and name,
// or an "Add channel" prompt when empty.
FocusScope {
    id: tileView

    property int position: 0
    property var tile: ({})
    property bool focusedTile: false
    property color accent: "white"

    signal tapped()
    signal doubleTapped()
    signal longPressed()

    readonly property bool hasChannel: tile && tile.hasChannel === true
    // Changed only for another player: the tile list is rebuilt on every
    // change of any tile, and a video item made again would drop the render
    // context of a stream that is already playing.
    property QtObject currentPlayer: null
    onTileChanged: followPlayer()
    // Reads the tile itself: in a change handler `hasChannel` may still
    // hold the value from before the change.
    function followPlayer() {
        const next = tile && tile.hasChannel === true ? tile.player : null
        if (next !== currentPlayer) currentPlayer = next
    }

    objectName: "multiviewTile" + position
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: hasChannel ? tile.name : L10n.tr.text("multiviewAddChannel")
    Accessible.focusable: true
    Accessible.onPressAction: tileView.tapped()

    // The arrows go by the layout, to the other tiles and the bar above.
    Component.onCompleted: {
        followPlayer()
        SpatialNavigation.add(tileView)
    }
    Component.onDestruction: SpatialNavigation.remove(tileView)

    Keys.onPressed: event => {
        const direction = SpatialNavigation.directionOfKey(event.key)
        if (direction >= 0) {
            event.accepted = SpatialNavigation.move(tileView, direction)
            return
        }
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Select:
        case Qt.Key_Space:
            tileView.tapped()
            break
        case Qt.Key_F:
        case Qt.Key_Play:
        case Qt.Key_MediaPlay:
            tileView.doubleTapped()
            break
        case Qt.Key_Menu:
        case Qt.Key_Context1:
            tileView.longPressed()
            break
        default:
            return
        }
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "#101010"
        border.width: tileView.focusedTile && tileView.hasChannel ? 3 : 1
        border.color: tileView.focusedTile && tileView.hasChannel ? tileView.accent : Qt.rgba(1, 1, 1, 0.12)
        clip: true

        // A video item draws one player for its whole life: a new player
        // (a channel opened again) gets a new item.
        Repeater {
            model: tileView.currentPlayer ? [tileView.currentPlayer] : []
            MpvVideo {
                required property QtObject modelData
                anchors.fill: parent
                anchors.margins: 3
                player: modelData
                smooth: false
                enabled: false
            }
        }

        Rectangle {
            visible: tileView.hasChannel
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.topMargin: 6
            anchors.leftMargin: 6
            width: badge.implicitWidth + 12
            height: badge.implicitHeight + 6
            radius: 4
            color: Qt.rgba(0, 0, 0, 0.6)
            Row {
                id: badge
                anchors.centerIn: parent
                spacing: 4
                SvgIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: tileView.focusedTile ? "volume_up" : "volume_off"
                    color: tileView.focusedTile ? tileView.accent : Qt.rgba(1, 1, 1, 0.6)
                    size: 16
                }
                Text {
                    objectName: "tileName"
                    anchors.verticalCenter: parent.verticalCenter
                    text: tileView.hasChannel ? tileView.tile.name : ""
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pointSize: 12
                }
            }
        }

        Column {
            visible: !tileView.hasChannel
            anchors.centerIn: parent
            spacing: 8
            SvgIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "add"
                color: "grey"
                size: 40
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.tr.text("multiviewAddChannel")
                color: "grey"
                font.family: Theme.fontFamily
            }
        }

        // The focus frame of keyboard and remote use: white between dark
        // bands, inside the sound frame, so the heard tile (the accent
        // frame) and the focused one never look alike.
        Rectangle {
            id: focusRing
            objectName: "focusRing"
            readonly property real ringDepth: 7
            anchors.fill: parent
            anchors.margins: 4
            radius: 6
            color: "transparent"
            visible: tileView.activeFocus
            border.width: 2
            border.color: Qt.rgba(0, 0, 0, 0.85)
            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 4
                color: "transparent"
                border.width: 3
                border.color: "white"
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 3
                    radius: 2
                    color: "transparent"
                    border.width: 2
                    border.color: focusRing.border.color
                }
            }
        }
    }

    TapHandler {
        onTapped: (point, button) => {
            tileView.forceActiveFocus()
            if (tapCount === 2) tileView.doubleTapped()
            else tileView.tapped()
        }
        onLongPressed: tileView.longPressed()
    }
}

import QtQuick
import Solvane

// A round button of the player's controls: a translucent disc with a white
// icon; the focused one shows the accent disc for remote use.
IconButton {
    id: button

    property real diameter: 44

    radius: diameter / 2
    implicitWidth: diameter
    implicitHeight: diameter
    color: "white"

    Rectangle {
        anchors.fill: parent
        z: -1
        radius: width / 2
        color: button.focused ? Qt.rgba(0x1F / 255, 0xC7 / 255, 0xA8 / 255, 0.6) : Qt.rgba(0, 0, 0, 0.45)
    }
}

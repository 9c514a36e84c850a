import QtQuick
import Solvane

// A button of the player's controls: a white icon, on a translucent disc
// unless `disc` is false. The focused one wears the player's focus ring,
// which shows over any picture.
IconButton {
    id: button

    property real diameter: 44
    property bool disc: true

    radius: diameter / 2
    implicitWidth: diameter
    implicitHeight: diameter
    color: "white"
    frameColor: "transparent"

    Rectangle {
        anchors.fill: parent
        z: -1
        visible: button.disc
        radius: width / 2
        color: Qt.rgba(0, 0, 0, button.focused ? 0.7 : 0.45)
    }
    PlayerFocusRing {
        shown: button.focused
        innerRadius: button.radius
    }
}

import QtQuick

// The focus ring of the player's controls: a white band between two dark
// ones, so it stands out from a bright picture and a dark one alike, and from
// the control inside it. Fill the control with it; it grows outwards.
Rectangle {
    id: ring

    property bool shown: false
    // The corner radius of the control it surrounds.
    property real innerRadius: 0
    readonly property real ringDepth: 7
    readonly property color dark: Qt.rgba(0, 0, 0, 0.85)

    objectName: "focusRing"
    visible: shown
    anchors.fill: parent
    anchors.margins: -ringDepth
    radius: innerRadius + ringDepth
    color: "transparent"
    border.width: 2
    border.color: dark

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: ring.innerRadius + ring.ringDepth - 2
        color: "transparent"
        border.width: 3
        border.color: "white"

        Rectangle {
            anchors.fill: parent
            anchors.margins: 3
            radius: ring.innerRadius + 2
            color: "transparent"
            border.width: 2
            border.color: ring.dark
        }
    }
}

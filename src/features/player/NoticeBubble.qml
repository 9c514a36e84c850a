import QtQuick
import Solvane

// A dark translucent bubble with the swap-arrows mark and a text that wraps
// when the page is narrower than the text; lets pointer input through.
Rectangle {
    id: bubble

    property string text

    radius: 20
    color: Qt.rgba(0, 0, 0, 0.7)
    implicitWidth: row.implicitWidth + 32
    implicitHeight: Math.max(40, label.implicitHeight + 20)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        width: Math.min(implicitWidth, bubble.width - 32)
        SvgIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 20; height: 20
            color: "#1FC7A8"
            name: "swap"
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, bubble.width - 60)
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: 13
            text: bubble.text
        }
    }
}

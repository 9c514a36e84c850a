import QtQuick
import QtQuick.Controls
import Solvane

// A text button over a dark page (the player's error and locked views, the
// cast sheet); Enter, Return and a remote's Select press it as well as Space.
Button {
    id: button

    property bool filled: true
    // An icon before the text, from the icon set; none when empty.
    property string iconName
    readonly property color labelColor: filled ? "#0B1F1B" : "white"

    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onPressed: event => {
        if (event.isAutoRepeat)
            return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Select) {
            event.accepted = true
            button.clicked()
        }
    }
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        Row {
            anchors.centerIn: parent
            spacing: 8
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.iconName.length > 0
                name: button.iconName
                size: 20
                color: button.labelColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: button.labelColor
                font.pixelSize: 15
                font.bold: true
            }
        }
    }
    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 44
        radius: 22
        color: button.filled ? "#1FC7A8" : "transparent"
        border.width: button.filled ? 0 : 1
        border.color: "#A0A0AE"
        Rectangle {
            anchors.fill: parent
            anchors.margins: -4
            radius: height / 2
            color: "transparent"
            border.width: 3
            border.color: button.activeFocus ? "white" : "transparent"
        }
    }
}

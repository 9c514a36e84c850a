import QtQuick
import QtQuick.Controls

Rectangle {
    color: "#101418"
    Label {
        anchors.centerIn: parent
        text: "Solvane"
        color: "white"
    }
}

import QtQuick

// A thin progress bar that always fills from the left, in every language.
Item {
    id: line

    property real value: 0
    property color color: "#1FC7A8"

    implicitHeight: 3
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.ProgressBar
    Accessible.name: Math.round(value * 100) + "%"

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.24)
    }
    Rectangle {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width * Math.max(0, Math.min(1, line.value))
        radius: height / 2
        color: line.color
    }
}

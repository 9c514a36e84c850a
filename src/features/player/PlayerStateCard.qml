import QtQuick
import QtQuick.Layouts

// The shell of the error and locked views: a column in the middle of the
// picture on a dark backdrop, so its texts stay readable over the last
// picture, however bright (the grey body text keeps 5.9:1 over white).
Item {
    id: card

    default property alias content: column.data
    // The backdrop's object name, for tests and pictures.
    property alias backdropName: backdrop.objectName

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Rectangle {
        id: backdrop
        anchors.fill: parent
        anchors.margins: -24
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.85)
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 12
    }
}

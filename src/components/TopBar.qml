import QtQuick
import QtQuick.Layouts
import Solvane

// The top bar of a screen: title at the start side, no elevation; optional
// actions at the end side.
Rectangle {
    id: bar

    property string title
    default property alias actions: actionRow.data

    implicitHeight: 64
    color: Theme.topBarBackground

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 8

        Text {
            Layout.fillWidth: true
            text: bar.title
            font: Theme.titleFont
            color: Theme.topBarTitle
            elide: Text.ElideRight
        }

        Row {
            id: actionRow
            spacing: 4
        }
    }
}

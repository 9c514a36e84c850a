import QtQuick
import Solvane

// One action row of the settings sheet: an icon and a text.
TvFocusable {
    id: row

    property string icon
    property string text
    signal clicked()

    radius: 8
    implicitHeight: 48
    accessibleName: text
    tapAction: () => row.clicked()

    Item {
        anchors.fill: parent
        SvgIcon {
            id: glyph
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            name: row.icon
            color: "white"
        }
        Text {
            anchors.left: glyph.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.text
            color: "white"
            font.pixelSize: 15
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }
}

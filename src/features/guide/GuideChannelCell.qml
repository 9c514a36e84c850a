import QtQuick
import Solvane

// A channel of the guide's column: its logo and name; a tap plays it. The
// grid stays left to right, the cell reads in the interface's direction.
Item {
    id: cell

    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true

    property string name
    property string logo
    // The keyboard cursor stands on this cell.
    property bool cursor: false
    signal tapped()

    Accessible.role: Accessible.Button
    Accessible.name: cell.name
    Accessible.focusable: true
    Accessible.focused: cell.cursor
    Accessible.onPressAction: cell.tapped()
    onCursorChanged: if (cursor) AccessibleFocus.announce(cell)

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 6
        color: mouse.pressed ? Qt.rgba(1, 1, 1, 0.10) : (mouse.containsMouse ? Qt.rgba(1, 1, 1, 0.04) : "transparent")
        border.width: cell.cursor ? 2 : 0
        border.color: Theme.focusFrame
    }

    ChannelLogo {
        id: logoBox
        objectName: "guideChannelLogo"
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 30
        name: cell.name
        logo: cell.logo
        radius: 4
        fontSize: 11
    }

    Text {
        anchors.left: logoBox.right
        anchors.leftMargin: 6
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        objectName: "guideChannelName"
        horizontalAlignment: Text.AlignLeft
        text: cell.name
        color: "#F2F2F5"
        font.family: Theme.fontFamily
        font.pixelSize: 11
        lineHeight: 1.15
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: cell.tapped()
    }
}

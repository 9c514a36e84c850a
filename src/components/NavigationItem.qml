import QtQuick
import Solvane

// One destination of the navigation rail or bar: icon in a pill-shaped
// selection indicator, label underneath.
TvFocusable {
    id: item

    property string label
    property string iconName
    property bool selected: false

    objectName: "nav_" + iconName
    radius: 16
    accessibleName: label
    accessibleRole: Accessible.PageTab
    accessibleChecked: selected
    implicitWidth: 72
    implicitHeight: 64

    Item {
        anchors.fill: parent

        Rectangle {
            id: indicator
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 4
            width: 56
            height: 32
            radius: 16
            color: item.selected ? Theme.navigationIndicator : "transparent"

            NavIcon {
                anchors.centerIn: parent
                destination: item.iconName
                filled: item.selected
                color: item.selected ? Theme.navigationIconSelected : Theme.navigationIcon
            }
        }

        Text {
            anchors.top: indicator.bottom
            anchors.topMargin: 4
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: item.label
            font: Theme.labelSmallFont
            color: item.selected ? Theme.onSurface : Theme.onSurfaceVariant
        }
    }
}

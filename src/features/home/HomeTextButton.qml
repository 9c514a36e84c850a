import QtQuick
import Solvane

// A flat text button of a row header ("Expand", "Reorder", "See all"), with
// an optional leading icon; reachable with the arrow keys.
TvFocusable {
    id: button

    property string text
    property string icon
    signal clicked()

    radius: 16
    accessibleName: text
    implicitWidth: content.implicitWidth + 24
    implicitHeight: 32
    tapAction: () => button.clicked()

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        SvgIcon {
            visible: button.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: 18
            color: Theme.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: Theme.primary
            font: Theme.labelFont
        }
    }
}

import QtQuick
import Solvane

// The list of groups with their counts (wide layout); every row is reached
// with the arrow keys and Tab and chosen with the activation keys.
ListView {
    id: list
    property var controller

    clip: true
    model: controller ? controller.groups : null

    delegate: TvFocusable {
        id: row
        required property int index
        required property var model
        readonly property bool adult: model.adult
        readonly property var group: adult ? null : model
        objectName: "groupRow"
        width: ListView.view.width
        height: 40
        radius: 8
        accessibleName: label.text
        accessibleRole: Accessible.RadioButton
        accessibleChecked: !adult && group.selected
        tapAction: () => row.adult ? list.controller.openAdultSection() : list.controller.selectGroup(row.group.key)

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: !row.adult && row.group.selected ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14) : "transparent"

            Text {
                id: label
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: count.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: row.adult ? L10n.tr.text("groupAdults") : row.group.label
                color: Theme.onSurface
                font: Theme.bodyFont
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                id: count
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: row.adult ? "" : row.group.count
                color: Theme.onSurfaceVariant
                font: Theme.bodySmallFont
            }
        }
    }
}

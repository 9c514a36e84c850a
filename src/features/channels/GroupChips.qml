import QtQuick
import Solvane

// The sideways row of group chips (narrow layout).
ListView {
    id: chips
    property var controller

    orientation: ListView.Horizontal
    spacing: 8
    leftMargin: 16
    rightMargin: 16
    clip: true
    model: controller ? controller.groups.length + (controller.showAdultLock ? 1 : 0) : 0

    delegate: FilterChip {
        required property int index
        readonly property bool adult: index >= chips.controller.groups.length
        readonly property var group: adult ? null : chips.controller.groups[index]
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: adult ? L10n.tr.text("groupAdults") : group.label
        selected: !adult && group.selected
        onClicked: adult ? chips.controller.openAdultSection() : chips.controller.selectGroup(group.key)
    }
}

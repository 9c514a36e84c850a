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
    model: controller ? controller.groups : null

    delegate: FilterChip {
        objectName: "groupChip"
        required property int index
        required property var model
        readonly property bool adult: model.adult
        readonly property var group: adult ? null : model
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: adult ? L10n.tr.text("groupAdults") : group.label
        selected: !adult && group.selected
        onClicked: {
            const controller = (ListView.view as GroupChips).controller
            adult ? controller.openAdultSection() : controller.selectGroup(group.key)
        }
    }
}

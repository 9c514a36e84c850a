pragma ComponentBehavior: Bound

import QtQuick
import Solvane

// The side rail of wide windows: destinations stacked at the top, icons and
// labels always shown. `destinations` is a list of {label, icon}.
Rectangle {
    id: rail

    property var destinations: []
    property int currentIndex: 0
    signal destinationChosen(int index)

    // The items, for focus handling by the caller.
    readonly property alias items: repeater
    // The arrows enter at the selected destination and move along the
    // destinations only.
    readonly property bool spatialScope: true
    readonly property int spatialKeep: Qt.Vertical
    readonly property Item spatialEntry: {
        const item = repeater.count > currentIndex ? repeater.itemAt(currentIndex) as NavigationItem : null
        return item ? item.focusItem : null
    }

    implicitWidth: 80
    color: Theme.navigationBackground

    Column {
        anchors.top: parent.top
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        Repeater {
            id: repeater
            model: rail.destinations

            NavigationItem {
                required property var modelData
                required property int index
                label: modelData.label
                iconName: modelData.icon
                selected: index === rail.currentIndex
                tapAction: () => rail.destinationChosen(index)
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import Solvane

// The bottom navigation bar of narrow windows: destinations side by side with
// their labels. `destinations` is a list of {label, icon}.
Rectangle {
    id: bar

    property var destinations: []
    property int currentIndex: 0
    signal destinationChosen(int index)

    readonly property alias items: repeater
    // The arrows enter at the selected destination and move along the
    // destinations only.
    readonly property bool spatialScope: true
    readonly property int spatialKeep: Qt.Horizontal
    readonly property Item spatialEntry: {
        const item = repeater.count > currentIndex ? repeater.itemAt(currentIndex) as NavigationItem : null
        return item ? item.focusItem : null
    }

    implicitHeight: 80
    color: Theme.navigationBackground

    Row {
        anchors.fill: parent
        anchors.topMargin: 8

        Repeater {
            id: repeater
            model: bar.destinations

            NavigationItem {
                required property var modelData
                required property int index
                width: bar.width / Math.max(1, bar.destinations.length)
                label: modelData.label
                iconName: modelData.icon
                selected: index === bar.currentIndex
                tapAction: () => bar.destinationChosen(index)
            }
        }
    }
}

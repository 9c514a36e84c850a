import QtQuick
import Solvane

// A row of mutually exclusive segments inside one outlined pill; the selected
// segment is filled with the primary colour. `segments` is a list of labels.
Rectangle {
    id: control

    property var segments: []
    property int currentIndex: 0
    signal segmentChosen(int index)

    implicitHeight: 40
    implicitWidth: row.implicitWidth
    radius: height / 2
    color: "transparent"
    border.width: 1
    border.color: Theme.outline
    clip: true

    Row {
        id: row
        anchors.fill: parent

        Repeater {
            model: control.segments

            TvFocusable {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: index === control.currentIndex
                radius: control.radius
                width: Math.max(implicitWidth, control.width / Math.max(1, control.segments.length))
                height: control.height
                implicitWidth: segmentLabel.implicitWidth + 32
                tapAction: () => control.segmentChosen(index)

                Rectangle {
                    anchors.fill: parent
                    color: segment.selected ? Theme.primary : "transparent"
                    radius: 0

                    Rectangle {
                        // Divider to the next segment.
                        visible: segment.index < control.segments.length - 1
                        anchors.right: parent.right
                        width: 1
                        height: parent.height
                        color: Theme.outline
                    }

                    Text {
                        id: segmentLabel
                        anchors.centerIn: parent
                        text: segment.modelData
                        font: Theme.labelFont
                        color: segment.selected ? Theme.onPrimary : Theme.onSurface
                    }
                }
            }
        }
    }
}

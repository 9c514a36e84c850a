pragma ComponentBehavior: Bound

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
    // The labels' widths alone: the row's own implicit width follows the
    // segments' widths, which follow the control's, and would never shrink.
    implicitWidth: {
        let w = 0
        for (let i = 0; i < segmentRepeater.count; ++i) {
            const segment = segmentRepeater.itemAt(i)
            if (segment)
                w += segment.implicitWidth
        }
        return w
    }
    radius: height / 2
    color: "transparent"
    border.width: 1
    border.color: Theme.outline
    clip: true

    Row {
        id: row
        anchors.fill: parent

        Repeater {
            id: segmentRepeater
            model: control.segments

            TvFocusable {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: index === control.currentIndex
                objectName: "segment" + index
                radius: control.radius
                width: Math.max(implicitWidth, control.width / Math.max(1, control.segments.length))
                height: control.height
                implicitWidth: segmentLabel.implicitWidth + 32
                accessibleName: modelData
                accessibleRole: Accessible.RadioButton
                accessibleChecked: selected
                // The teal frame would vanish on the teal fill.
                frameColor: selected ? Theme.onSurface : Theme.focusFrame
                tapAction: () => control.segmentChosen(index)

                Item {
                    anchors.fill: parent

                    // The end segments follow the pill's round ends; the
                    // square half faces the inner side, which anchors mirror.
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 1
                        visible: segment.selected
                        color: Theme.primary
                        radius: segment.index === 0 || segment.index === control.segments.length - 1
                                ? height / 2 : 0
                        Rectangle {
                            visible: control.segments.length > 1 && parent.radius > 0
                            width: parent.width / 2
                            height: parent.height
                            anchors.right: segment.index === 0 ? parent.right : undefined
                            anchors.left: segment.index === 0 ? undefined : parent.left
                            color: Theme.primary
                        }
                    }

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

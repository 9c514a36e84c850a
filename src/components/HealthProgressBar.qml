import QtQuick
import Solvane

// A thin bar with rounded ends that fills from the left also in right-to-left
// languages; `indeterminate` runs a moving segment instead.
Rectangle {
    id: bar

    property real fraction: 0
    property bool indeterminate: false
    property color fill: Theme.primary

    implicitHeight: 6
    radius: height / 2
    color: Theme.outlineVariant
    clip: true
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.ProgressBar
    Accessible.name: bar.indeterminate ? "" : Math.round(bar.fraction * 100) + "%"

    Rectangle {
        objectName: "progressFill"
        visible: !bar.indeterminate
        anchors.left: parent.left
        height: parent.height
        width: parent.width * Math.max(0, Math.min(1, bar.fraction))
        radius: bar.radius
        color: bar.fill
    }

    Rectangle {
        id: runner
        visible: bar.indeterminate
        height: parent.height
        width: parent.width * 0.3
        radius: bar.radius
        color: bar.fill
        NumberAnimation on x {
            running: bar.indeterminate && bar.visible
            loops: Animation.Infinite
            from: -runner.width
            to: bar.width
            duration: 1400
        }
    }
}

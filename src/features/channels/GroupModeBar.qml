import QtQuick
import Solvane

// The three grouping buttons; choosing one returns to all groups. Labels
// never wrap: a bar wider than its place is shrunk to fit.
Item {
    id: bar
    property bool compact: false
    property var controller

    implicitHeight: compact ? 32 : 40

    SegmentedButton {
        id: buttons
        readonly property real fit: bar.width > 0 && implicitWidth > bar.width ? bar.width / implicitWidth : 1
        width: Math.max(implicitWidth, bar.width)
        height: bar.height
        scale: fit
        transformOrigin: L10n.rtl ? Item.TopRight : Item.TopLeft
        x: L10n.rtl ? bar.width - width : 0
        segments: {
            return [L10n.tr.text("groupModeCategory"), L10n.tr.text("groupModeCountry"), L10n.tr.text("groupModeLanguage")]
        }
        currentIndex: bar.controller ? bar.controller.groupMode : 0
        onSegmentChosen: index => bar.controller.setGroupMode(index)
    }
}

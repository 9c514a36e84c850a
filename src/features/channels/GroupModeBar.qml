import QtQuick
import Solvane

// The three grouping buttons; choosing one returns to all groups.
SegmentedButton {
    property bool compact: false
    property var controller

    height: compact ? 32 : 40
    segments: {
        L10n.language
        return compact
            ? [L10n.text("groupModeCategory"), L10n.text("groupModeCountry"), L10n.text("groupModeLanguage")]
            : ["\u25A6 " + L10n.text("groupModeCategory"), "\u{1F310} " + L10n.text("groupModeCountry"),
               "\u{1F524} " + L10n.text("groupModeLanguage")]
    }
    currentIndex: controller ? controller.groupMode : 0
    onSegmentChosen: index => controller.setGroupMode(index)
}

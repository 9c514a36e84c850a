pragma ComponentBehavior: Bound

import QtQml
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// A settings row with a drop-down: shows the label of the current value and,
// on Enter or a click, a menu of the choices ([{value, label}]) that the
// arrow keys walk; choosing one emits `chosen`.
SettingsTile {
    id: tile

    property var choices: []
    property var value
    // Labels such as "720p+" stay left to right in every language.
    property bool labelsLeftToRight: false
    // Shown for a stored value that is none of the choices (from a backup).
    property string otherLabel: tile.value === undefined ? "" : String(tile.value)
    signal chosen(var value)

    readonly property string currentLabel: {
        for (let i = 0; i < tile.choices.length; ++i) {
            if (tile.choices[i].value === tile.value)
                return tile.choices[i].label
        }
        return tile.otherLabel
    }

    accessibleRole: Accessible.ComboBox
    accessibleDescription: tile.currentLabel
    // Opens beside the value, which is at the end side of the row.
    tapAction: () => menu.popup(tile, L10n.rtl ? 8 : tile.width - menu.width - 8, tile.height / 2)

    Text {
        objectName: "choiceValue"
        text: (tile.labelsLeftToRight ? "\u2066" : "") + tile.currentLabel + (tile.labelsLeftToRight ? "\u2069" : "")
        font: Theme.bodyFont
        color: Theme.primary
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    }
    SvgIcon {
        name: "expand_more"
        color: Theme.onSurfaceVariant
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    }

    Menu {
        id: menu
        objectName: "choiceMenu"
        Material.theme: Material.Dark
        Material.accent: Theme.primary
        Material.background: Theme.dialogBackground
        onOpened: {
            for (let i = 0; i < tile.choices.length; ++i) {
                if (tile.choices[i].value === tile.value)
                    menu.currentIndex = i
            }
        }
        onClosed: tile.focusItem.forceActiveFocus()

        Instantiator {
            model: tile.choices
            delegate: MenuItem {
                required property var modelData
                // A popup takes no direction from the page: each entry mirrors itself.
                LayoutMirroring.enabled: L10n.rtl
                LayoutMirroring.childrenInherit: true
                text: (tile.labelsLeftToRight ? "\u2066" : "") + modelData.label + (tile.labelsLeftToRight ? "\u2069" : "")
                checkable: true
                checked: modelData.value === tile.value
                Accessible.name: modelData.label
                onTriggered: tile.chosen(modelData.value)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// A settings row with a switch: Enter, Space or a click asks for the other
// value through `toggled`; the switch shows `checked`, which the page binds
// to the setting, so a refused change (a cancelled PIN) leaves it as it was.
SettingsTile {
    id: tile

    property bool checked: false
    signal toggled(bool on)

    accessibleRole: Accessible.CheckBox
    accessibleChecked: tile.checked
    tapAction: () => tile.toggled(!tile.checked)

    Switch {
        checked: tile.checked
        focusPolicy: Qt.NoFocus
        // The row's mouse area lies above it and takes the clicks, so the
        // knob never runs ahead of the setting.
        Material.accent: Theme.primary
        Accessible.ignored: true
    }
}

import QtQuick
import Solvane

// One row of the setting table on the page: a switch for a truth, a
// drop-down for an integer. What it shows comes from the controller's
// `rows`; a change goes back through `setSetting`. The loader's components
// read the row by its id.
// qmllint disable unqualified
Loader {
    id: row

    required property string modelData
    required property SettingsController controller
    readonly property var setting: row.controller.rows[row.modelData]

    width: parent ? parent.width : 0
    visible: row.setting !== undefined && row.setting.shown
    sourceComponent: row.setting !== undefined && row.setting.control === "choice" ? choiceTile : switchTile

    Component {
        id: switchTile
        SettingsSwitchTile {
            id: tile
            objectName: row.setting.tile
            icon: row.setting.icon
            title: row.setting.title
            subtitle: row.setting.subtitle
            checked: row.setting.value
            onToggled: on => row.controller.setSetting(row.modelData, on, tile)
        }
    }
    Component {
        id: choiceTile
        SettingsChoiceTile {
            id: tile
            objectName: row.setting.tile
            icon: row.setting.icon
            title: row.setting.title
            subtitle: row.setting.subtitle
            value: row.setting.value
            choices: row.setting.choices
            otherLabel: row.setting.otherLabel
            labelsLeftToRight: row.setting.leftToRight
            onChosen: v => row.controller.setSetting(row.modelData, v, tile)
        }
    }
}

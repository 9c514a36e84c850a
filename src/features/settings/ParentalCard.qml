import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// Setting or changing the parental PIN, the groups it locks, and turning
// the lock off.
SettingsCard {
    id: card

    required property SettingsController controller
    property bool groupsOpen: false

    SettingsTile {
        objectName: "pinTile"
        icon: card.controller.hasPin ? "lock" : "lock_open"
        iconColor: card.controller.hasPin ? Theme.primary : Theme.onSurfaceVariant
        title: card.controller.hasPin ? L10n.tr.text("settingsChangePin") : L10n.tr.text("settingsSetPin")
        subtitle: L10n.tr.text("settingsPinNote")
        tapAction: () => card.controller.changePin(card)
    }

    SettingsDivider { visible: card.controller.hasPin }

    SettingsTile {
        id: groupsTile
        objectName: "lockedGroupsTile"
        visible: card.controller.hasPin
        icon: "folder"
        title: L10n.tr.text("settingsLockedGroups")
        subtitle: card.controller.lockedGroupsText
        accessibleRole: Accessible.ButtonDropDown
        tapAction: () => card.groupsOpen = !card.groupsOpen

        SvgIcon {
            name: card.groupsOpen ? "expand_less" : "expand_more"
            color: Theme.onSurfaceVariant
        }
    }

    Repeater {
        model: card.controller.hasPin && card.groupsOpen ? card.controller.groups : []
        SettingsTile {
            id: groupRow
            required property var modelData
            dense: true
            title: modelData.name
            accessibleRole: Accessible.CheckBox
            accessibleChecked: modelData.locked
            tapAction: () => card.controller.setGroupLocked(groupRow.modelData.key, !groupRow.modelData.locked, card)

            CheckBox {
                checked: groupRow.modelData.locked
                focusPolicy: Qt.NoFocus
                Material.accent: Theme.primary
                Accessible.ignored: true
            }
        }
    }

    SettingsDivider { visible: card.controller.hasPin }

    SettingsTile {
        objectName: "turnOffLockTile"
        visible: card.controller.hasPin
        icon: "lock_open"
        title: L10n.tr.text("settingsTurnOffLock")
        tapAction: () => card.controller.turnOffLock(card)
    }
}

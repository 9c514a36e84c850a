import QtQuick
import Solvane

// Saving a backup file and restoring one.
SettingsCard {
    id: card

    required property SettingsController controller
    SettingsTile {
        id: saveTile
        objectName: "saveBackupTile"
        icon: "save"
        title: L10n.tr.text("settingsSaveBackup")
        subtitle: L10n.tr.text("settingsSaveBackupNote")
        tapAction: () => card.controller.prepareBackup()
    }

    SettingsDivider {}

    SettingsTile {
        id: restoreTile
        objectName: "restoreBackupTile"
        icon: "restore"
        title: L10n.tr.text("settingsRestoreBackup")
        tapAction: () => openDialog.openWith("")
    }

    Connections {
        target: card.controller
        function onBackupReady(file) {
            saveDialog.openWith(file)
        }
    }

    FilePicker {
        id: saveDialog
        objectName: "saveBackupDialog"
        mode: "save"
        onChosen: file => card.controller.saveBackup(file)
    }

    FilePicker {
        id: openDialog
        objectName: "restoreBackupDialog"
        mode: "open"
        onChosen: file => card.controller.restoreBackup(file, card)
    }
}

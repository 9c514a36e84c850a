import QtQuick
import QtQuick.Dialogs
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
        tapAction: () => openDialog.open()
    }

    Connections {
        target: card.controller
        function onBackupReady(file) {
            saveDialog.selectedFile = file
            saveDialog.open()
        }
    }

    SettingsFileDialog {
        id: saveDialog
        objectName: "saveBackupDialog"
        owner: card
        returnTo: saveTile.focusItem
        fileMode: FileDialog.SaveFile
        onAccepted: card.controller.saveBackup(selectedFile)
    }

    SettingsFileDialog {
        id: openDialog
        objectName: "restoreBackupDialog"
        owner: card
        returnTo: restoreTile.focusItem
        fileMode: FileDialog.OpenFile
        onAccepted: card.controller.restoreBackup(selectedFile, card)
    }
}

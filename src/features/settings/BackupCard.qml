import QtQuick
import QtQuick.Dialogs
import QtQuick.Window
import Solvane

// Saving a backup file and restoring one.
SettingsCard {
    id: card

    required property SettingsController controller
    // The row that gets the focus back when a file dialog closes.
    property Item returnTo: null

    SettingsTile {
        id: saveTile
        objectName: "saveBackupTile"
        icon: "save"
        title: L10n.tr.text("settingsSaveBackup")
        subtitle: L10n.tr.text("settingsSaveBackupNote")
        tapAction: () => {
            card.returnTo = saveTile.focusItem
            card.controller.prepareBackup()
        }
    }

    SettingsDivider {}

    SettingsTile {
        id: restoreTile
        objectName: "restoreBackupTile"
        icon: "restore"
        title: L10n.tr.text("settingsRestoreBackup")
        tapAction: () => {
            card.returnTo = restoreTile.focusItem
            openDialog.open()
        }
    }

    Connections {
        target: card.controller
        function onBackupReady(file) {
            saveDialog.selectedFile = file
            saveDialog.open()
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "saveBackupDialog"
        parentWindow: card.Window.window
        fileMode: FileDialog.SaveFile
        onAccepted: {
            card.controller.saveBackup(selectedFile)
            if (card.returnTo) card.returnTo.forceActiveFocus()
        }
        onRejected: if (card.returnTo) card.returnTo.forceActiveFocus()
    }

    FileDialog {
        id: openDialog
        objectName: "restoreBackupDialog"
        parentWindow: card.Window.window
        fileMode: FileDialog.OpenFile
        onAccepted: {
            card.controller.restoreBackup(selectedFile, card)
            if (card.returnTo) card.returnTo.forceActiveFocus()
        }
        onRejected: if (card.returnTo) card.returnTo.forceActiveFocus()
    }
}

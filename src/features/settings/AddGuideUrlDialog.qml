import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Solvane

// Asks for one more XMLTV address. The address is checked when Save is
// pressed; a valid one closes the dialog and is added (trimmed).
AppDialog {
    id: dialog

    required property SettingsController controller
    property bool invalid: false

    objectName: "addGuideUrlDialog"
    title: L10n.tr.text("settingsAddGuideLink")
    onAboutToShow: {
        field.text = ""
        dialog.invalid = false
    }
    onOpened: field.forceActiveFocus()

    function submit() {
        if (!dialog.controller.isGuideUrl(field.text)) {
            dialog.invalid = true
            return
        }
        const url = field.text.trim()
        dialog.close()
        dialog.controller.addGuideUrl(url)
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 8

        AppTextField {
            id: field
            objectName: "guideUrlField"
            Layout.fillWidth: true
            placeholderText: "https://.../guide.xml.gz"
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            // Addresses read left to right in every language.
            LayoutMirroring.enabled: false
            horizontalAlignment: TextInput.AlignLeft
            Accessible.name: dialog.title
            onAccepted: dialog.submit()
            onTextEdited: dialog.invalid = false
        }
        Text {
            objectName: "guideUrlError"
            Layout.fillWidth: true
            visible: dialog.invalid
            text: L10n.tr.text("settingsInvalidLink")
            color: Theme.error
            font: Theme.bodySmallFont
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
    }

    footer: DialogButtonBox {
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true
        background: null
        padding: 16
        FlatButton {
            objectName: "guideUrlCancel"
            text: L10n.tr.text("settingsCancel")
            Accessible.name: text
            onClicked: dialog.close()
        }
        AccentButton {
            objectName: "guideUrlSave"
            text: L10n.tr.text("settingsSave")
            Accessible.name: text
            onClicked: dialog.submit()
        }
    }
}

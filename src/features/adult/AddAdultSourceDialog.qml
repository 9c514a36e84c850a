import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Solvane

// "Add source": one field for pasted links or a whole playlist text.
AppDialog {
    id: dialog
    objectName: "addAdultSourceDialog"

    required property var controller
    readonly property string lang: L10n.language

    width: Math.min(parent ? parent.width - 32 : 528, 528)
    title: (lang, L10n.text("adultAddSource"))

    function openEmpty() {
        field.text = ""
        open()
        field.forceActiveFocus()
    }

    contentItem: ScrollView {
        implicitWidth: 480
        implicitHeight: Math.min(Math.max(field.implicitHeight, 4 * 22 + 28), 10 * 22 + 28)
        TextArea {
            id: field
            objectName: "pasteField"
            wrapMode: TextEdit.WrapAnywhere
            placeholderText: (dialog.lang, L10n.text("adultPasteHint"))
            placeholderTextColor: Theme.onSurfaceVariant
            color: Theme.onSurface
            font: Theme.bodyFont
            background: Rectangle {
                color: "transparent"
                radius: 8
                border.width: 1
                border.color: field.activeFocus ? Theme.primary : Theme.outline
            }
        }
    }

    footer: DialogButtonBox {
        // Popups sit outside the mirrored window content.
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true
        background: null
        padding: 16
        Button {
            objectName: "cancelButton"
            flat: true
            text: (dialog.lang, L10n.text("adultCancel"))
            onClicked: dialog.close()
        }
        AccentButton {
            objectName: "saveButton"
            text: (dialog.lang, L10n.text("adultSave"))
            onClicked: { dialog.controller.addPasted(field.text); dialog.close() }
        }
    }
}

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

    width: Math.min(parent ? parent.width - 32 : 528, 528)
    title: L10n.tr.text("adultAddSource")

    function openEmpty() {
        field.text = ""
        Dialogs.open(dialog)
        field.forceActiveFocus()
    }

    contentItem: ScrollView {
        implicitWidth: 480
        // Room for the whole hint, four lines at least, ten at most.
        implicitHeight: Math.min(Math.max(field.implicitHeight, hint.implicitHeight + field.topPadding + field.bottomPadding,
                                          4 * 22 + 28), 10 * 22 + 28)
        TextArea {
            id: field
            objectName: "pasteField"
            wrapMode: TextEdit.WrapAnywhere
            padding: 12
            color: Theme.onSurface
            font: Theme.bodyFont
            Accessible.name: hint.text
            background: Rectangle {
                color: "transparent"
                radius: 8
                border.width: 1
                border.color: field.activeFocus ? Theme.primary : Theme.outline
            }
            // The style's placeholder is one elided line: the hint wraps.
            Text {
                id: hint
                objectName: "pasteHint"
                x: field.leftPadding
                y: field.topPadding
                width: field.width - field.leftPadding - field.rightPadding
                visible: field.length === 0 && !field.preeditText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                text: L10n.tr.text("adultPasteHint")
                color: Theme.onSurfaceVariant
                font: Theme.bodyFont
            }
        }
    }

    footer: DialogButtonBox {
        // Popups sit outside the mirrored window content.
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true
        background: null
        padding: 16
        FlatButton {
            objectName: "cancelButton"
            text: L10n.tr.text("adultCancel")
            onClicked: dialog.close()
        }
        AccentButton {
            objectName: "saveButton"
            text: L10n.tr.text("adultSave")
            onClicked: { dialog.controller.addPasted(field.text); dialog.close() }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Solvane

// "Set PIN": Save closes with the new PIN when it has four digits and both
// fields agree; otherwise "The PINs don't match" shows and both fields keep
// their text. Enter does nothing here.
AppDialog {
    id: dialog
    objectName: "newPinDialog"

    property DialogReply reply
    property var chosenPin: null
    property string errorText

    width: Math.min(parent ? parent.width - 32 : 360, 360)
    title: L10n.tr.text("parentalSetPin")

    function save() {
        if (ParentalLock.acceptsNewPin(first.text, second.text)) {
            chosenPin = first.text
            close()
            return
        }
        errorText = L10n.tr.text("parentalPinsDontMatch")
        second.focusInput()
    }

    onClosed: if (reply) reply.finish(chosenPin)

    contentItem: ColumnLayout {
        spacing: 16
        PinLockIcon { Layout.alignment: Qt.AlignHCenter }
        PinField {
            id: first
            objectName: "firstPin"
            Layout.fillWidth: true
            label: L10n.tr.text("parentalNewPin")
        }
        PinField {
            id: second
            objectName: "secondPin"
            Layout.fillWidth: true
            label: L10n.tr.text("parentalRepeatPin")
            errorText: dialog.errorText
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
            text: L10n.tr.text("parentalCancel")
            onClicked: dialog.close()
        }
        AccentButton {
            objectName: "saveButton"
            text: L10n.tr.text("parentalSave")
            onClicked: dialog.save()
        }
    }
}

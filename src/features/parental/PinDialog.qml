import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Solvane

// "Enter PIN": every attempt is checked at once; a wrong one empties the
// field and shows "Wrong PIN" until the dialog closes. No limit on attempts.
AppDialog {
    id: dialog
    objectName: "pinDialog"

    property DialogReply reply
    property PinCheck check
    property bool wrong: false
    property bool granted: false

    width: Math.min(parent ? parent.width - 32 : 360, 360)
    title: L10n.tr.text("parentalEnterPin")

    function submit() {
        if (check && check.submit(field.text)) {
            granted = true
            close()
            return
        }
        wrong = true
        field.clear()
        field.focusInput()
    }

    onClosed: if (reply) reply.finish(granted)

    contentItem: ColumnLayout {
        spacing: 16
        PinLockIcon { Layout.alignment: Qt.AlignHCenter }
        PinField {
            id: field
            Layout.fillWidth: true
            accessibleName: dialog.title
            errorText: dialog.wrong ? L10n.tr.text("parentalWrongPin") : ""
            onSubmitted: dialog.submit()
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
            objectName: "unlockButton"
            text: L10n.tr.text("parentalUnlock")
            onClicked: dialog.submit()
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Solvane

AppDialog {
    id: dialog
    objectName: "adultBlockedDialog"

    property DialogReply reply

    width: Math.min(parent ? parent.width - 32 : 400, 400)
    title: L10n.tr.text("adultAccessBlocked")
    onClosed: if (reply) reply.finish(true)

    contentItem: Label {
        text: L10n.tr.text("adultAgeOnly")
        wrapMode: Text.Wrap
        font: Theme.bodyFont
        color: Theme.onSurfaceVariant
        horizontalAlignment: Text.AlignLeft
    }

    footer: DialogButtonBox {
        // Popups sit outside the mirrored window content.
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true
        background: null
        padding: 16
        AccentButton {
            objectName: "okButton"
            text: L10n.tr.text("adultOk")
            onClicked: dialog.close()
        }
    }
}

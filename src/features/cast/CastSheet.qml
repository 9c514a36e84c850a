import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Solvane

// Casting advice: wireless casting is not available on computers, a cable
// is. The channel row and the start action are taken for the callers'
// sake; nothing is cast and playback goes on behind the dialog.
AppDialog {
    id: dialog

    property var channel: null
    property var onStart: null

    objectName: "castSheet"
    title: ""
    standardButtons: Dialog.NoButton

    onOpened: okButton.forceActiveFocus()

    // A popup is no item: its content carries the dialog's role and name.
    ColumnLayout {
        width: parent.width
        spacing: 16
        Accessible.role: Accessible.Dialog
        Accessible.name: L10n.tr.text("castDialogTitle")

        SvgIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "tv"
            size: 40
            color: Theme.primary
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.tr.text("castDialogTitle")
            font: Theme.titleFont
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: L10n.tr.text("castDialogText")
            color: Theme.onSurfaceVariant
        }
        PlayerTextButton {
            id: okButton
            objectName: "castOk"
            Layout.alignment: Qt.AlignHCenter
            text: L10n.tr.text("castDialogOk")
            onClicked: dialog.close()
        }
    }

    footer: Item {}
}

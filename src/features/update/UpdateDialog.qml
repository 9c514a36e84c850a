import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Solvane

// The offer of a newer version. A click beside it does not close it; while
// the installer downloads, neither does Escape, and only the disabled main
// button is left. A failed install keeps the dialog open with the failure
// and both buttons.
AppDialog {
    id: dialog
    objectName: "updateDialog"

    // The update as the shell hands it over (versionCode, versionName).
    property var info: ({})
    property DialogReply reply
    readonly property string versionName: offer.versionName.length > 0 ? offer.versionName
        : (info.versionName !== undefined ? String(info.versionName) : "")
    readonly property string notes: offer.versionName !== undefined ? offer.notesFor(L10n.language) : ""

    width: Math.min(parent ? parent.width - 48 : 468, 468)
    closePolicy: offer.downloading ? Popup.NoAutoClose : Popup.CloseOnEscape
    title: L10n.tr.format("updateTitle", { version: versionName })

    UpdateOffer { id: offer }

    // Escape decides as "Later" does.
    onRejected: offer.skip()
    onClosed: if (reply) reply.finish(true)

    function installNow() {
        offer.install().then(() => {
            if (!offer.installFailed && dialog.opened)
                dialog.close()
        })
    }

    // Keyboard and remote start on the main button.
    onOpened: nowButton.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 16
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title

        SvgIcon {
            Layout.alignment: Qt.AlignHCenter
            color: Theme.primary
            size: 32
            name: "system_update"
        }
        Label {
            objectName: "updateNotes"
            Layout.preferredWidth: 420
            visible: dialog.notes.length > 0
            text: dialog.notes
            wrapMode: Text.Wrap
            color: Theme.onSurface
        }
        Label {
            objectName: "updatePrompt"
            Layout.preferredWidth: 420
            visible: !offer.downloading
            text: L10n.tr.text("updatePrompt")
            wrapMode: Text.Wrap
            color: Theme.onSurface
        }
        ColumnLayout {
            visible: offer.downloading
            Layout.preferredWidth: 420
            spacing: 8
            Label {
                objectName: "updateProgress"
                Layout.fillWidth: true
                text: L10n.tr.format("updateProgress", { percent: offer.progress })
                color: Theme.onSurface
            }
            ProgressBar {
                Layout.fillWidth: true
                // A bar that fills from the left in every language.
                LayoutMirroring.enabled: false
                from: 0
                to: 100
                value: offer.progress
                Accessible.name: L10n.tr.format("updateProgress", { percent: offer.progress })
            }
            Label {
                Layout.fillWidth: true
                text: L10n.tr.text("updateClosingNote")
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
            }
        }
        Label {
            objectName: "updateFailure"
            Layout.preferredWidth: 420
            visible: offer.installFailed && !offer.downloading
            text: offer.damaged ? L10n.tr.text("updateDamaged") : L10n.tr.text("updateFailed")
            wrapMode: Text.Wrap
            color: Theme.error
        }
    }

    footer: DialogButtonBox {
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true
        background: null
        padding: 16
        // The texts as written, not upper-cased by the style.
        font.capitalization: Font.MixedCase
        FlatButton {
            objectName: "laterButton"
            visible: !offer.downloading
            text: L10n.tr.text("updateLater")
            Accessible.name: text
            onClicked: {
                offer.skip()
                dialog.close()
            }
        }
        Button {
            id: nowButton
            objectName: "updateNowButton"
            highlighted: true
            enabled: !offer.downloading
            text: offer.downloading ? L10n.tr.text("updateLoading") : L10n.tr.text("updateNow")
            Accessible.name: text
            onClicked: dialog.installNow()
            FocusRing { control: nowButton }
        }
    }
}

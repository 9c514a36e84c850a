import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// The dialog style of the application: centred in the window, modal, dark
// container with rounded corners, buttons in the primary colour. Popups live
// in the window's overlay, outside the root item, so the dialog takes the
// theme and the language's direction itself. Open it with Dialogs.open,
// which gives the focus back when it closes.
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: Math.min(parent ? parent.width - 48 : 400, 560)
    padding: 24
    topPadding: 16

    Material.theme: Material.Dark
    Material.accent: Theme.primary
    Material.foreground: Theme.onSurface
    Material.background: Theme.dialogBackground

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }

    background: Rectangle {
        color: Theme.dialogBackground
        radius: 28
    }

    header: Label {
        LayoutMirroring.enabled: L10n.rtl
        visible: dialog.title.length > 0
        text: dialog.title
        font: Theme.titleFont
        color: Theme.onSurface
        padding: 24
        bottomPadding: 0
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }

    contentItem: Item {
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }

    footer: DialogButtonBox {
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true
        alignment: Qt.AlignRight
        padding: 12
        font.capitalization: Font.MixedCase
        background: null
    }
}

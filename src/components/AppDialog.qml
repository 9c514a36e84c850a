import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// The dialog style of the application: centred in the window, modal, dark
// container with rounded corners, buttons in the primary colour.
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: Math.min(parent ? parent.width - 48 : 400, 560)
    padding: 24
    topPadding: 20

    background: Rectangle {
        color: Theme.dialogBackground
        radius: 28
    }

    header: Label {
        visible: dialog.title.length > 0
        text: dialog.title
        font: Theme.titleFont
        color: Theme.onSurface
        padding: 24
        bottomPadding: 0
        wrapMode: Text.Wrap
    }

    Material.accent: Theme.primary
    Material.foreground: Theme.onSurface
    Material.background: Theme.dialogBackground
}

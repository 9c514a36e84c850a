import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// The dialog style of the application: centred in the window, modal, dark
// container with rounded corners, buttons in the primary colour. Popups live
// in the window's overlay, outside the root item, so the dialog takes the
// theme and the language's direction itself.
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: Math.min(parent ? parent.width - 48 : 400, 560)
    padding: 24
    topPadding: 16

    // The item that had the focus when the popup opened gets it back when the
    // popup closes (unless another popup holds the focus by then, or a page
    // was pushed or popped meanwhile: that page has the focus). Set it
    // before open() when the focused item will be gone by the time this
    // closes (an entry of a sheet that led here).
    property Item opener: null
    property bool openerGiven: false
    property int openedAtPage: 0
    onOpenerChanged: if (!visible) openerGiven = opener !== null
    onAboutToShow: {
        if (!openerGiven)
            opener = parent && parent.Window.window ? parent.Window.window.activeFocusItem : null
        openerGiven = false
        openedAtPage = PageStack.changes
    }
    onClosed: {
        const item = opener
        opener = null
        if (!item || !item.visible || !parent || !parent.Window.window || PageStack.changes !== openedAtPage)
            return
        for (let p = parent.Window.window.activeFocusItem; p; p = p.parent) {
            if (p.parent === parent && p !== contentItem.parent)
                return
        }
        item.forceActiveFocus()
    }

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

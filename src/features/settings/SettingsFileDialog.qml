import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Window
import Solvane

// A file dialog of the settings page, shown in the window of `owner`; the
// keyboard focus returns to `owner` when it closes.
FileDialog {
    id: dialog

    required property Item owner
    property Item returnTo: null

    // Found at creation otherwise, when the page is not in a window yet.
    parentWindow: dialog.owner.Window.window
    onAccepted: dialog.giveFocusBack()
    onRejected: dialog.giveFocusBack()
    // The dialog's path bar paints a white field whatever the palette: it
    // gets the theme's field colour once the dialog's items exist.
    onVisibleChanged: if (visible) Qt.callLater(dialog.recolourPathBar, dialog.owner.Overlay.overlay) // qmllint disable type

    function giveFocusBack() {
        if (dialog.returnTo)
            dialog.returnTo.forceActiveFocus()
    }

    function recolourPathBar(item) {
        if (!item)
            return false
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (String(child).indexOf("FolderBreadcrumbBar") >= 0 && child.background) {
                child.background.color = Theme.surfaceContainer
                child.background.border.color = Theme.outlineVariant
                return true
            }
            if (dialog.recolourPathBar(child))
                return true
        }
        return false
    }
}

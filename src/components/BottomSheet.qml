import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// A modal sheet rising from the bottom of the window, with a drag handle:
// dragging it down by a third of the sheet's height, a tap outside or Escape
// closes it. Put the content inside as children. Popups live in the window's
// overlay, outside the root item, so the sheet takes the theme and the
// language's direction itself. Open it with Dialogs.open, which gives the
// focus back when it closes.
Popup {
    id: sheet

    Material.theme: Material.Dark
    Material.accent: Theme.primary
    Material.foreground: Theme.onSurface
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }

    default property alias content: body.data
    property real maxWidth: 640
    // What readers call the sheet.
    property string accessibleName

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: parent ? Math.min(parent.width, maxWidth) : maxWidth
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height + dragOffset : 0
    height: Math.min(column.implicitHeight, parent ? parent.height * 0.9 : column.implicitHeight)

    property real dragOffset: 0

    onOpened: dragOffset = 0

    // A sheet belongs to the screen under it: a page pushed over that screen
    // (the player opened from a reminder's notice) closes it.
    Connections {
        target: PageStack
        function onPushRequested() { if (sheet.visible) sheet.close() }
    }

    enter: Transition { NumberAnimation { property: "dragOffset"; from: sheet.height; to: 0; duration: 200; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "dragOffset"; to: sheet.height; duration: 150 } }

    background: Rectangle {
        color: Theme.sheetBackground
        radius: 28
        // Square bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 28
            color: parent.color
        }
    }

    contentItem: Column {
        id: column
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true

        // The overlay is outside the root item, whose handler moves the focus
        // by the layout: arrows that a control leaves unused (a plain button)
        // move it here, among the sheet's controls. A plain button takes only
        // Space and Select; Enter and Return press it too (not a switch,
        // whose click would leave its state as it was).
        Keys.onPressed: event => {
            const window = sheet.parent ? sheet.parent.Window.window : null
            const focused = window ? window.activeFocusItem : null
            if (!focused)
                return
            const direction = SpatialNavigation.directionOfKey(event.key)
            if (direction >= 0) {
                event.accepted = SpatialNavigation.move(focused, direction)
            } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && typeof focused.clicked === "function"
                       && focused.checkable === false) {
                event.accepted = true
                if (!event.isAutoRepeat && focused.enabled)
                    focused.clicked()
            }
        }

        Item {
            id: handleArea
            width: parent.width
            height: 36

            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: Theme.onSurfaceVariant
                opacity: 0.6
            }

            DragHandler {
                id: drag
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                onTranslationChanged: sheet.dragOffset = Math.max(0, translation.y)
                onActiveChanged: {
                    if (active)
                        return
                    if (sheet.dragOffset > sheet.height / 3)
                        sheet.close()
                    else
                        sheet.dragOffset = 0
                }
            }
        }

        Item {
            id: body
            width: parent.width
            implicitHeight: childrenRect.height + 16
        }
    }
}

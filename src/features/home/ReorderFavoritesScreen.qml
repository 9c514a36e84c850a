pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Solvane

// The favourites in their order, to drag into a new order or remove. By
// keyboard or remote: select a row's handle to pick the channel up, move it
// with up and down, and select again (or Escape) to put it down. The page
// opens with the first handle focused and says so in its hint.
FocusScope {
    id: page
    objectName: "reorderFavoritesScreen"

    readonly property alias controller: controller
    readonly property alias list: list
    readonly property real rowHeight: 64

    focus: true
    Accessible.role: Accessible.Pane
    Accessible.name: L10n.tr.text("homeReorderTitle")
    Keys.onEscapePressed: PageStack.pop()
    Keys.onBackPressed: PageStack.pop()

    // The first stop is the first handle, so the key move is found at once.
    property bool handleFocused: false
    property TvFocusable firstHandle: null
    onFirstHandleChanged: if (page.StackView.status === StackView.Active) page.focusFirstHandle()
    function focusFirstHandle() {
        if (page.handleFocused || !page.firstHandle)
            return
        page.handleFocused = true
        page.firstHandle.focusItem.forceActiveFocus()
    }
    StackView.onActivated: page.focusFirstHandle()

    ReorderFavoritesController { id: controller }

    Rectangle { anchors.fill: parent; color: Theme.pageBackground }

    TopBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.tr.text("homeReorderTitle")
        back: true
    }

    Column {
        id: hint
        anchors.top: bar.bottom
        x: 16
        width: parent.width - 32
        spacing: 2
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: L10n.tr.text("homeReorderHint")
            color: Theme.onSurfaceVariant
            font: Theme.bodySmallFont
            wrapMode: Text.Wrap
        }
        Row {
            width: parent.width
            spacing: 6
            SvgIcon {
                id: hintIcon
                name: "drag_indicator"
                size: 16
                color: Theme.onSurfaceVariant
            }
            Text {
                objectName: "reorderKeysHint"
                width: parent.width - hintIcon.width - 6
                horizontalAlignment: Text.AlignLeft
                text: L10n.tr.text("homeReorderKeysHint")
                color: Theme.onSurfaceVariant
                font: Theme.bodySmallFont
                wrapMode: Text.Wrap
            }
        }
    }

    ListView {
        id: list
        objectName: "reorderList"
        anchors.top: hint.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 720)
        clip: true
        model: controller.channels
        topMargin: 4
        bottomMargin: 16
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: L10n.tr.text("homeReorderTitle")
        moveDisplaced: Transition { NumberAnimation { properties: "y"; duration: 120 } }

        // A focus scope, so the handle keeps the keyboard when the list makes
        // the moved row its current item.
        delegate: FocusScope {
            id: entry
            required property int index
            required property string name
            required property string logo
            objectName: "reorderRow"
            width: list.width
            height: page.rowHeight
            z: handle.dragging ? 2 : 1
            Component.onCompleted: if (entry.index === 0 && !page.firstHandle) page.firstHandle = handle

            // Picked up by the keyboard: up and down move it.
            property bool grabbed: false

            // What the mouse drags; the row's body follows it. It stays in
            // the row, which does not move while dragged.
            Item {
                id: ghost
                onYChanged: handle.offset = y
            }

            Rectangle {
                id: body
                width: parent.width - 32
                x: 16
                height: parent.height - 8
                y: 4 + (handle.dragging ? handle.offset : 0)
                radius: 10
                color: entry.grabbed || handle.dragging ? Theme.surfaceContainerHigh : Theme.cardColor
                border.width: entry.grabbed ? 2 : 0
                border.color: Theme.primary

                ChannelLogo {
                    id: logoBox
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 52
                    height: 40
                    name: entry.name
                    logo: entry.logo
                    radius: 6
                    fontSize: 14
                }
                Column {
                    anchors.left: logoBox.right
                    anchors.leftMargin: 16
                    anchors.right: heart.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: entry.name
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font: Theme.bodyFont
                        elide: Text.ElideRight
                    }
                    // While picked up: how to move it and put it down.
                    Text {
                        objectName: "reorderMovingHint"
                        visible: entry.grabbed
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: L10n.tr.text("homeReorderMoving")
                        color: Theme.primary
                        font: Theme.bodySmallFont
                        elide: Text.ElideRight
                    }
                }
                IconButton {
                    id: heart
                    objectName: "removeFavoriteButton"
                    anchors.right: handle.left
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "heart"
                    color: Theme.primary
                    toolTip: L10n.tr.text("homeRemoveFavorite")
                    onClicked: controller.remove(entry.index)
                }
                TvFocusable {
                    id: handle
                    objectName: "dragHandle"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    radius: 20
                    accessibleName: L10n.tr.text("homeReorderHint") + ": " + entry.name
                    accessibleDescription: L10n.tr.text(entry.grabbed ? "homeReorderMoving" : "homeReorderKeysHint")
                    accessibleChecked: entry.grabbed
                    // While picked up, up and down reach the handler below.
                    spatial: !entry.grabbed
                    tapAction: () => entry.grabbed = !entry.grabbed

                    property bool dragging: dragArea.drag.active
                    property real offset: 0

                    SvgIcon {
                        anchors.centerIn: parent
                        name: "drag_indicator"
                        color: Theme.onSurfaceVariant
                    }

                    Keys.onPressed: event => {
                        if (!entry.grabbed) {
                            event.accepted = false
                            return
                        }
                        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                            const to = entry.index + (event.key === Qt.Key_Up ? -1 : 1)
                            if (to >= 0 && to < list.count) {
                                controller.move(entry.index, to)
                                list.positionViewAtIndex(to, ListView.Contain)
                            }
                            event.accepted = true
                        } else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
                            entry.grabbed = false
                            event.accepted = true
                        }
                    }
                }

                // Over the handle: a drag moves the row, a click picks it up
                // as the keys do.
                MouseArea {
                    id: dragArea
                    objectName: "dragArea"
                    anchors.fill: handle
                    cursorShape: drag.active ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                    drag.target: ghost
                    drag.axis: Drag.YAxis
                    drag.threshold: 4
                    // The list would take a vertical drag for scrolling.
                    preventStealing: true
                    onPressed: ghost.y = 0
                    onClicked: handle.activate()
                    // The row lands where it was let go (no move for a click).
                    onReleased: {
                        const to = Math.max(0, Math.min(list.count - 1,
                                                        entry.index + Math.round(handle.offset / page.rowHeight)))
                        ghost.y = 0
                        controller.move(entry.index, to)
                    }
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Solvane

// Up to four channels at once. Enter on a tile gives it the sound (or picks
// a channel for an empty one), F or Play opens it in the full player, the
// menu key (or a long press) offers to change or remove it.
FocusScope {
    id: page

    property var channel: null

    readonly property bool wide: Theme.isWide(width)
    readonly property color accent: "#1FC7A8"
    readonly property var layoutLabels: ["2 × 1", "2 × 2", "1 + 3"]

    objectName: "multiviewScreen"
    focus: true
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.Pane
    Accessible.name: L10n.tr.text("multiviewTitle")

    readonly property alias controller: controller

    MultiviewController { id: controller }

    Component.onCompleted: {
        if (page.channel)
            controller.set(0, page.channel)
        tileRepeater.itemAt(0).forceActiveFocus()
    }
    Component.onDestruction: {
        controller.closeAll()
    }
    onWideChanged: if (!wide) controller.narrow()
    onWidthChanged: if (width > 0 && !wide) controller.narrow()
    // A narrow page draws 2 x 1 whatever asked for another arrangement.
    Connections {
        target: controller
        function onChanged() {
            if (page.width > 0 && !page.wide && controller.layout !== 0) controller.narrow()
        }
    }

    Keys.onEscapePressed: PageStack.pop()
    Keys.onBackPressed: PageStack.pop()

    function tap(position) {
        if (!controller.tiles[position].hasChannel) pick(position)
        else controller.focusOn(position)
    }

    function pick(position) {
        picker.position = position
        controller.search = ""
        Dialogs.open(picker, {}, tileRepeater.itemAt(position))
    }

    function tileMenu(position) {
        Dialogs.open(menu, { position: position })
    }

    // Set while the full player opened from a tile is over this page.
    property bool inFullPlayer: false

    function fullScreen(position) {
        if (!controller.tiles[position].hasChannel) return
        controller.pauseAll()
        page.inFullPlayer = true
        SharedPages.open(SharedPages.Player, null, { channels: controller.playerChannels(position), index: 0 })
    }

    // Back from the full player: every tile plays on.
    StackView.onActivated: {
        if (!page.inFullPlayer) return
        page.inFullPlayer = false
        controller.resumeAll()
        tileRepeater.itemAt(controller.focused).forceActiveFocus()
    }

    Rectangle { anchors.fill: parent; color: "black" }

    Rectangle {
        id: bar
        width: parent.width
        height: 56
        color: "black"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            IconButton {
                id: backButton
                objectName: "multiviewBackButton"
                icon: "arrow_back"
                color: "white"
                toolTip: L10n.tr.text("navBack")
                onClicked: PageStack.pop()
            }
            Text {
                Layout.fillWidth: true
                text: L10n.tr.text("multiviewTitle")
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            IconButton {
                id: layoutButton
                objectName: "multiviewLayoutButton"
                visible: page.wide
                icon: "dashboard"
                color: "white"
                toolTip: L10n.tr.text("multiviewLayout")
                onClicked: Dialogs.open(layoutMenu)
                // Along the bar to the back button, not down to a tile.
                arrowTarget: direction => direction === (L10n.rtl ? SpatialNavigation.Right : SpatialNavigation.Left)
                                          ? backButton.focusItem : null
                Menu {
                    id: layoutMenu
                    objectName: "multiviewLayoutMenu"
                    y: layoutButton.height
                    // Opens on the arrangement shown, highlighted.
                    onOpened: {
                        layoutMenu.currentIndex = controller.layout
                        const current = layoutMenu.itemAt(controller.layout)
                        if (current)
                            current.forceActiveFocus()
                    }
                    Repeater {
                        model: page.layoutLabels
                        MenuItem {
                            objectName: "multiviewLayout" + index
                            required property int index
                            required property string modelData
                            text: modelData
                            checkable: true
                            checked: controller.layout === index
                            Accessible.name: modelData
                            onTriggered: controller.setLayout(index)
                        }
                    }
                }
            }
        }
    }

    Item {
        id: grid
        anchors.top: bar.bottom
        anchors.bottom: hint.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 2

        readonly property int layout: controller.layout
        readonly property bool sideBySide: page.wide || width > height

        function rectFor(i) {
            const w = width, h = height
            if (layout === 0) {
                if (i > 1) return Qt.rect(0, 0, 0, 0)
                return sideBySide ? Qt.rect(i * w / 2, 0, w / 2, h) : Qt.rect(0, i * h / 2, w, h / 2)
            }
            if (layout === 1)
                return Qt.rect((i % 2) * w / 2, Math.floor(i / 2) * h / 2, w / 2, h / 2)
            if (i === 0) return Qt.rect(0, 0, w * 3 / 4, h)
            return Qt.rect(w * 3 / 4, (i - 1) * h / 3, w / 4, h / 3)
        }

        Repeater {
            id: tileRepeater
            model: 4
            MultiviewTile {
                required property int index
                readonly property rect area: grid.rectFor(index)
                position: index
                tile: controller.tiles[index]
                focusedTile: controller.focused === index
                accent: page.accent
                visible: area.width > 0
                // Mirrored by hand: positions run from the start edge.
                x: (L10n.rtl ? grid.width - area.x - area.width : area.x) + 2
                y: area.y + 2
                width: Math.max(0, area.width - 4)
                height: Math.max(0, area.height - 4)
                onTapped: page.tap(index)
                onDoubleTapped: page.fullScreen(index)
                onLongPressed: page.tileMenu(index)
            }
        }
    }

    Text {
        id: hint
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 32
        height: implicitHeight + 12
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: L10n.tr.text("multiviewHint")
        color: "grey"
        font.family: Theme.fontFamily
        font.pointSize: 12
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    BottomSheet {
        id: menu
        objectName: "multiviewTileMenu"
        property int position: 0
        accessibleName: L10n.tr.text("multiviewChangeChannel")
        Column {
            width: parent.width
            Repeater {
                model: [
                    { icon: "swap", text: L10n.tr.text("multiviewChangeChannel"), id: "change" },
                    { icon: "close", text: L10n.tr.text("multiviewRemove"), id: "remove" }
                ]
                TvFocusable {
                    id: entry
                    required property var modelData
                    objectName: "multiview_" + modelData.id
                    width: menu.width
                    height: 52
                    radius: 0
                    accessibleName: entry.modelData.text
                    accessibleRole: Accessible.MenuItem
                    tapAction: () => {
                        const position = menu.position
                        menu.close()
                        if (entry.modelData.id === "change") page.pick(position)
                        else controller.remove(position)
                    }
                    Row {
                        anchors.fill: parent
                        leftPadding: 24
                        rightPadding: 24
                        spacing: 24
                        SvgIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: entry.modelData.icon
                            color: Theme.onSurface
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.modelData.text
                            color: Theme.onSurface
                            font: Theme.bodyFont
                        }
                    }
                }
            }
        }
    }

    MultiviewPicker {
        id: picker
        controller: controller
        onChosen: channel => controller.set(picker.position, channel)
    }
}

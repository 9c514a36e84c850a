pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Solvane

// The channels tab: search, grouping by category, country or language, the
// scan strip and the grid of channel cards.
Item {
    id: tab

    // The button that leads to the sources tab.
    signal goToSources()

    // The shell's breakpoint, measured on the window as the shell does.
    readonly property bool wide: Theme.isWide(Window.width)
    readonly property alias controller: controller
    readonly property alias grid: grid
    // The arrows from the rail, and a page that opens, start at the first
    // channel (scrolled back to the top), else at the search; with no
    // channel at all, at the way to the sources.
    readonly property bool spatialScope: true
    // Untyped: SpatialNavigation calls it through the meta-object.
    function spatialEntryItem() {
        if (grid.visible && grid.count > 0) {
            if (!grid.itemAtIndex(0))
                grid.positionViewAtBeginning()
            const cell = grid.itemAtIndex(0)
            if (cell && cell.children.length > 0)
                return (cell.children[0] as TvFocusable).focusItem
        }
        if (noChannels.visible)
            return noChannels.actionItem
        return search.enabled ? search : null
    }

    ChannelsScreenController {
        id: controller
        onAdultSectionRequested: SharedPages.open(SharedPages.AdultSection, tab)
    }

    Component { id: actionsSheet; ChannelActionsSheet {} }

    PlayerOpener {
        id: opener
        focusChannel: key => opener.focusInView(grid, controller.playerChannels().indexOf(key))
    }

    function openPlayer(index) {
        opener.open(controller.playerChannels(), index)
    }

    function openActions(index) {
        Dialogs.open(actionsSheet, { row: index, screen: controller, snackBar: snack, tab: tab })
    }

    Rectangle { anchors.fill: parent; color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TopBar {
            Layout.fillWidth: true
            title: "Solvane"
            ToolButton {
                id: checkButton
                objectName: "channelCheckButton"
                icon.source: Icons.url("radar", "white")
                icon.color: Theme.onSurface
                ToolTip.visible: hovered
                ToolTip.text: L10n.tr.text("channelsCheck")
                Accessible.name: ToolTip.text
                onClicked: SharedPages.open(SharedPages.ChannelCheck)
                FocusRing { control: checkButton; radius: height / 2 }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            AppTextField {
                id: search
                Accessible.name: placeholderText
                objectName: "searchField"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                enabled: controller.searchEnabled
                placeholderText: L10n.tr.text("channelsSearchHint")
                leftPadding: 40
                rightPadding: 40
                text: controller.searchText
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextEdited: {
                    controller.setSearchText(text)
                    grid.toTopOnChange = true
                    grid.positionViewAtBeginning()
                }
                ChannelIcon {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "search"
                    size: 20
                    color: Theme.onSurfaceVariant
                }
                ToolButton {
                    id: clearSearch
                    visible: search.text.length > 0
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon.source: Icons.url("close", "white")
                    icon.color: Theme.onSurfaceVariant
                    Accessible.name: L10n.tr.text("channelsSearchClear")
                    onClicked: {
                        search.clear()
                        controller.setSearchText("")
                        grid.toTopOnChange = true
                        grid.positionViewAtBeginning()
                    }
                    FocusRing { control: clearSearch; radius: height / 2 }
                }
            }
        }

        ProgressBar {
            Layout.fillWidth: true
            Layout.preferredHeight: 2
            visible: controller.refreshing
            indeterminate: true
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            CenteredMessage {
                anchors.centerIn: parent
                visible: controller.content === ChannelsScreenController.Loading
                title: L10n.tr.text("channelsLoading")
                busy: true
            }

            CenteredMessage {
                objectName: "channelsFailed"
                anchors.centerIn: parent
                visible: controller.content === ChannelsScreenController.Failed
                icon: "tv"
                title: controller.failureText
            }

            QualityEmptyView {
                anchors.fill: parent
                visible: controller.content === ChannelsScreenController.QualityEmpty
            }

            CenteredMessage {
                id: noChannels
                anchors.centerIn: parent
                visible: controller.content === ChannelsScreenController.NoChannels
                icon: "tv"
                title: L10n.tr.text("channelsEmptyTitle")
                subtitle: L10n.tr.text("channelsEmptySubtitle")
                actionText: L10n.tr.text("channelsGoToSources")
                onAction: tab.goToSources()
            }

            RowLayout {
                anchors.fill: parent
                spacing: 0
                visible: controller.content === ChannelsScreenController.Grid

                ColumnLayout {
                    visible: tab.wide
                    Layout.preferredWidth: 240
                    Layout.minimumWidth: 240
                    Layout.maximumWidth: 240
                    Layout.fillWidth: false
                    Layout.fillHeight: true
                    spacing: 4
                    GroupModeBar { Layout.fillWidth: true; Layout.margins: 8; compact: true; controller: controller }
                    GroupSideList { Layout.fillWidth: true; Layout.fillHeight: true; controller: controller }
                }
                Rectangle { visible: tab.wide; Layout.preferredWidth: 1; Layout.fillHeight: true; color: Theme.outlineVariant }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 0
                    GroupModeBar { visible: !tab.wide; Layout.fillWidth: true; Layout.margins: 8; controller: controller }
                    GroupChips { visible: !tab.wide; Layout.fillWidth: true; Layout.preferredHeight: 48; controller: controller }

                    CenteredMessage {
                        Layout.alignment: Qt.AlignCenter
                        Layout.fillHeight: true
                        visible: grid.count === 0
                        icon: "searchOff"
                        title: L10n.tr.text("channelsNoneFound")
                    }

                    Text {
                        visible: grid.count > 0
                        Layout.leftMargin: 16
                        Layout.topMargin: 4
                        text: controller.countText
                        color: Theme.onSurfaceVariant
                        font: Theme.bodySmallFont
                    }

                    GridView {
                        id: grid
                        objectName: "channelGrid"
                        visible: count > 0
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: controller.model
                        cacheBuffer: 400

                        readonly property real tileMax: tab.wide ? 180 : 130
                        readonly property int columns: Math.max(1, Math.min(100, Math.ceil((width - 32 + 12) / (tileMax + 12))))
                        // Whole pixels, so that the view fits exactly `columns` cells.
                        readonly property real tileWidth: Math.floor((width - 32 - (columns - 1) * 12) / columns)
                        readonly property real tileHeight: tileWidth / 1.25 + 6 + 34

                        // Room for a focused card's grown frame at every edge.
                        leftMargin: 16
                        rightMargin: 4
                        topMargin: 12
                        bottomMargin: 24 + (scanStrip.visible ? scanStrip.height : 0)
                        // Set by a search: the next change of the rows shows the
                        // first results, wherever the grid was scrolled.
                        property bool toTopOnChange: false
                        onCountChanged: if (toTopOnChange) positionViewAtBeginning()
                        onMovementStarted: toTopOnChange = false
                        Connections {
                            target: grid.model
                            function onRowsInserted() { if (grid.toTopOnChange) grid.positionViewAtBeginning() }
                            function onRowsRemoved() { if (grid.toTopOnChange) grid.positionViewAtBeginning() }
                            function onModelReset() { if (grid.toTopOnChange) grid.positionViewAtBeginning() }
                        }
                        cellWidth: tileWidth + 12
                        cellHeight: tileHeight + 10

                        delegate: Item {
                            id: cell
                            required property int index
                            required property string name
                            required property string logo
                            required property string badge
                            required property string programme
                            required property bool marked
                            required property bool slow
                            width: grid.cellWidth
                            height: grid.cellHeight
                            ChannelCard {
                                objectName: "channelCard"
                                width: grid.tileWidth
                                height: grid.tileHeight
                                name: cell.name
                                logo: cell.logo
                                badge: cell.badge
                                programme: cell.programme
                                marked: cell.marked
                                slow: cell.slow
                                tapAction: () => tab.openPlayer(cell.index)
                                secondaryAction: () => tab.openActions(cell.index)
                            }
                            onIndexChanged: SpatialNavigation.keepIndexOrder(cell)
                            Component.onCompleted: SpatialNavigation.keepIndexOrder(cell)
                        }
                    }
                }
            }

            TvFocusable {
                id: scanStrip
                objectName: "scanStrip"
                // Over the foot of the content: the grid keeps its place when
                // the check starts and ends, and scrolls its last row clear.
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                z: 1
                visible: controller.scanning
                height: 32
                radius: 0
                accessibleName: controller.scanText
                tapAction: () => SharedPages.open(SharedPages.ChannelCheck)

                Rectangle {
                    anchors.fill: parent
                    color: "#15151C"
                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.top: parent.top
                        anchors.topMargin: 6
                        text: controller.scanText
                        color: Theme.onSurfaceVariant
                        font: Theme.bodySmallFont
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 3
                        color: Theme.outlineVariant
                        LayoutMirroring.enabled: false
                        Rectangle { width: parent.width * controller.scanFraction; height: parent.height; color: Theme.primary }
                    }
                }
            }
        }
    }

    SnackBar { id: snack }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Solvane

// One row of the home tab: the title, "Expand"/"Collapse" for rows of four
// or more, an optional header button, then one scrolling line of cards or,
// expanded, a grid of at most 120 that the page scrolls.
Column {
    id: rowView

    required property HomeRow row
    property real cardWidth: 180
    // The header button at the end; none when its text is empty.
    property string actionText
    property string actionIcon
    signal action()
    // A card was chosen: play `index` among the row's channels.
    signal play(int index)
    // A card was long-pressed: the actions sheet for `index`.
    signal actions(int index)

    readonly property alias line: line
    readonly property alias grid: grid

    // Focuses the card of the channel with `key`, scrolled into view; false
    // when the row does not show it.
    function focusChannel(key: string, opener: PlayerOpener): bool {
        return opener.focusInView(rowView.row.expanded ? grid : line, rowView.row.playerChannels().indexOf(key))
    }

    spacing: 8

    RowLayout {
        width: parent.width - 32
        x: 16
        height: 36
        spacing: 8

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: rowView.row.title
            textFormat: Text.PlainText
            color: Theme.onSurface
            font: Theme.titleMediumFont
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        HomeTextButton {
            objectName: "expandButton"
            visible: rowView.row.expandable
            text: L10n.tr.text(rowView.row.expanded ? "homeCollapse" : "homeExpand")
            icon: rowView.row.expanded ? "expand_less" : "expand_more"
            onClicked: rowView.row.expanded = !rowView.row.expanded
        }
        HomeTextButton {
            objectName: "rowActionButton"
            visible: rowView.actionText.length > 0
            text: rowView.actionText
            icon: rowView.actionIcon
            onClicked: rowView.action()
        }
    }

    ListView {
        id: line
        objectName: "rowLine"
        visible: !rowView.row.expanded
        width: parent.width
        height: visible ? rowView.cardWidth / 1.6 + 56 : 0
        orientation: ListView.Horizontal
        spacing: 10
        clip: true
        // Room for a focused card's grown frame, and cards beyond the edge
        // built in advance so the arrow keys find the next one.
        leftMargin: 16
        rightMargin: 16
        topMargin: 6
        cacheBuffer: rowView.cardWidth * 4
        boundsBehavior: Flickable.StopAtBounds
        model: rowView.row.cards
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
        Accessible.role: Accessible.List
        Accessible.name: rowView.row.title

        delegate: HomeRowCard {
            id: card
            required property int index
            required name
            required logo
            required programme
            objectName: "rowCard"
            width: rowView.cardWidth
            height: rowView.cardWidth / 1.6 + 44
            tapAction: () => rowView.play(card.index)
            secondaryAction: () => rowView.actions(card.index)
            // Tab follows the cards when the row reorders.
            onIndexChanged: SpatialNavigation.keepIndexOrder(card)
            Component.onCompleted: SpatialNavigation.keepIndexOrder(card)
        }
    }

    GridView {
        id: grid
        objectName: "rowGrid"
        visible: rowView.row.expanded
        readonly property int columns: Math.max(1, Math.ceil((width - 32) / (rowView.cardWidth + 10)))
        x: 16
        width: parent.width - 32
        height: visible ? contentHeight : 0
        interactive: false
        cellWidth: Math.floor(width / columns)
        cellHeight: (cellWidth - 10) / 1.6 + 46 + 10
        model: rowView.row.expanded ? rowView.row.cards : null
        Accessible.role: Accessible.List
        Accessible.name: rowView.row.title

        delegate: Item {
            id: cell
            required property int index
            required property string name
            required property string logo
            required property string programme
            width: grid.cellWidth
            height: grid.cellHeight
            HomeRowCard {
                objectName: "rowCard"
                width: cell.width - 10
                height: cell.height - 10
                name: cell.name
                logo: cell.logo
                programme: cell.programme
                tapAction: () => rowView.play(cell.index)
                secondaryAction: () => rowView.actions(cell.index)
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Solvane

// The home tab: the app bar, the featured channel, the recently watched and
// favourite rows (or the favourites hint), the apps row and up to ten group
// rows. Every card plays its channel among the channels of its row.
Item {
    id: home

    // "See all" on a group row: the group's key.
    signal seeAll(string groupKey)
    // "My recordings" in the app bar; the shell opens the recordings page.
    signal recordingsRequested()

    // The shell's breakpoint, measured on the window as the shell does.
    readonly property bool wide: Theme.isWide(Window.width)
    readonly property real cardWidth: wide ? 180 : 136
    readonly property alias controller: controller
    readonly property alias page: page
    readonly property alias hero: hero
    // The arrows from the rail, and a page that opens, start at Watch (else
    // at the first control in reading order).
    readonly property bool spatialScope: true
    readonly property Item spatialEntry: hero.visible && page.visible ? hero.watchButton.focusItem : null

    HomeScreenController { id: controller }

    Component { id: reorderPage; ReorderFavoritesScreen {} }

    PlayerOpener {
        id: opener
        focusChannel: key => home.focusChannel(key)
    }
    // The hero or the row whose card opened the player: the focus goes back
    // there first.
    property Item playedFrom: null

    function play(channels, index, from: Item) {
        if (channels.count === 0)
            return
        home.playedFrom = from
        opener.open(channels, index)
    }

    // The card of the channel in the row it was played from, else in the
    // first row that shows it, else the hero's Watch when it features it.
    function focusChannel(key: string): bool {
        const rows = [home.playedFrom, continueWatchingRow, favoritesRow]
        for (let i = 0; i < groupRowRepeater.count; ++i)
            rows.push(groupRowRepeater.itemAt(i))
        rows.push(hero)
        for (const row of rows) {
            if (!row || !row.visible)
                continue
            if (row === hero) {
                if (controller.playerChannels().indexOf(key) === controller.heroIndex()) {
                    hero.watchButton.focusItem.forceActiveFocus()
                    return true
                }
            } else if ((row as HomeChannelRow).focusChannel(key, opener)) {
                return true
            }
        }
        return false
    }

    function openActions(channel) {
        SharedPages.open(SharedPages.ChannelActions, home, { channelValue: channel, snackBar: snack, tab: home })
    }

    function openMultiview() {
        SharedPages.open(SharedPages.Multiview, null, { channel: controller.multiviewChannel() })
    }

    function openReorder() {
        PageStack.push(reorderPage)
    }

    Rectangle { anchors.fill: parent; color: Theme.pageBackground }

    BusyIndicator {
        anchors.centerIn: parent
        visible: controller.content === HomeScreenController.Loading
        running: visible
    }

    CenteredMessage {
        objectName: "homeFailed"
        anchors.centerIn: parent
        visible: controller.content === HomeScreenController.Failed
        icon: "tv"
        title: controller.failureText
    }

    QualityEmptyView {
        objectName: "homeQualityEmpty"
        anchors.fill: parent
        visible: controller.content === HomeScreenController.QualityEmpty
    }

    Flickable {
        id: page
        objectName: "homePage"
        anchors.fill: parent
        visible: controller.content === HomeScreenController.Page
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: page.width
            spacing: 16

            TopBar {
                width: parent.width
                title: "Solvane"
                IconButton {
                    objectName: "multiviewButton"
                    icon: "grid"
                    toolTip: L10n.tr.text("homeMultiview")
                    onClicked: home.openMultiview()
                }
                IconButton {
                    objectName: "recordingsButton"
                    icon: "video_library"
                    toolTip: L10n.tr.text("homeRecordings")
                    onClicked: home.recordingsRequested()
                }
            }

            HomeHero {
                id: hero
                objectName: "homeHero"
                visible: controller.hasHero
                x: 16
                width: parent.width - 32
                wide: home.wide
                name: controller.heroName
                logo: controller.heroLogo
                programme: controller.heroProgramme
                favorite: controller.heroFavorite
                onWatch: home.play(controller.playerChannels(), controller.heroIndex(), hero)
                onToggleFavorite: controller.toggleHeroFavorite()
            }

            HomeChannelRow {
                id: continueWatchingRow
                objectName: "continueWatchingRow"
                visible: controller.continueWatching.count > 0
                width: parent.width
                row: controller.continueWatching
                cardWidth: home.cardWidth
                onPlay: index => home.play(controller.continueWatching.playerChannels(), index, continueWatchingRow)
                onActions: index => home.openActions(controller.continueWatching.channelAt(index))
            }

            HomeChannelRow {
                id: favoritesRow
                objectName: "favoritesRow"
                visible: controller.favorites.count > 0
                width: parent.width
                row: controller.favorites
                cardWidth: home.cardWidth
                actionText: L10n.tr.text("homeReorder")
                actionIcon: "swap"
                onAction: home.openReorder()
                onPlay: index => home.play(controller.favorites.playerChannels(), index, favoritesRow)
                onActions: index => home.openActions(controller.favorites.channelAt(index))
            }

            Row {
                objectName: "favoritesHint"
                visible: controller.favorites.count === 0
                x: 16
                width: parent.width - 32
                spacing: 8
                SvgIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "heart_outline"
                    size: 20
                    color: Theme.onSurfaceVariant
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28
                    horizontalAlignment: Text.AlignLeft
                    text: L10n.tr.text("homeFavoritesHint")
                    color: Theme.onSurfaceVariant
                    font: Theme.bodyFont
                    wrapMode: Text.Wrap
                }
            }

            AppsRow {
                objectName: "appsRow"
                width: parent.width
                cardWidth: home.cardWidth
            }

            Repeater {
                id: groupRowRepeater
                model: controller.groupRows
                HomeChannelRow {
                    id: groupRow
                    objectName: "groupRow"
                    width: column.width
                    cardWidth: home.cardWidth
                    actionText: L10n.tr.text("homeSeeAll")
                    onAction: home.seeAll(groupRow.row.groupKey)
                    onPlay: index => home.play(groupRow.row.playerChannels(), index, groupRow)
                    onActions: index => home.openActions(groupRow.row.channelAt(index))
                }
            }

            Item { width: 1; height: 24 }
        }
    }

    // The remote's Enter starts the featured channel at once on a TV.
    property bool heroFocused: false
    function focusHeroOnTv() {
        if (!heroFocused && controller.tv && controller.hasHero && page.visible && home.visible) {
            heroFocused = true
            hero.watchButton.focusItem.forceActiveFocus()
        }
    }
    Connections {
        target: controller
        function onChanged() { home.focusHeroOnTv() }
    }
    Component.onCompleted: focusHeroOnTv()

    SnackBar { id: snack }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Solvane

// The navigation shell: five destinations kept alive in one stack, a side
// rail on wide windows (at the start side: right in Hebrew and Arabic) and a
// bottom bar on narrow ones.
Item {
    id: shell
    objectName: "rootShell"

    readonly property bool wide: Theme.isWide(width)
    readonly property alias controller: controller
    readonly property alias screens: screens

    readonly property var destinations: {
        return [
            { label: L10n.tr.text("navHome"), icon: "home" },
            { label: L10n.tr.text("navChannels"), icon: "channels" },
            { label: L10n.tr.text("navGuide"), icon: "guide" },
            { label: L10n.tr.text("navSources"), icon: "sources" },
            { label: L10n.tr.text("navSettings"), icon: "settings" }
        ]
    }

    RootShellController {
        id: controller
        shown: shell.visible

        onPlayerRequested: index => PageStack.push(playerPage, { channels: controller.playerChannels(), index: index })
        onFullScreenRequested: if (shell.Window.window) shell.Window.window.showFullScreen()
        onSettingsResetNoticeRequested: resetSnack.show(L10n.tr.text("settingsWereReset"))
    }

    // The pages and dialogs that several screens open (SharedPages).
    Component { id: playerPage; PlayerPage {} }
    Component { id: filePlayerPage; FilePlayerScreen {} }
    Component { id: multiviewPage; MultiviewScreen {} }
    Component { id: channelCheckPage; HealthScreen {} }
    Component { id: castSheet; CastSheet {} }
    Component { id: guideMatchDialog; GuideMatchDialog {} }
    Component { id: channelActionsSheet; ChannelActionsSheet {} }

    Connections {
        target: SharedPages
        function onOpenRequested(kind: int, owner: Item, properties: var) {
            switch (kind) {
            case SharedPages.Player: PageStack.push(playerPage, properties); return
            case SharedPages.FilePlayer: PageStack.push(filePlayerPage, properties); return
            case SharedPages.Multiview: PageStack.push(multiviewPage, properties); return
            case SharedPages.ChannelCheck: PageStack.push(channelCheckPage, properties); return
            case SharedPages.AdultSection: AdultSection.open(owner); return
            }
            // Made over `owner`, so it goes with its page. `opener`, when
            // given, is where the focus goes back; the rest are the dialog's
            // own properties.
            const own = {}
            for (const name in properties) {
                if (name !== "opener")
                    own[name] = properties[name]
            }
            const dialogs = [castSheet, guideMatchDialog, channelActionsSheet]
            Dialogs.open(dialogs[kind - SharedPages.CastSheet], own, properties.opener ?? null, owner)
        }
    }

    Component { id: recordingsPage; RecordingsScreen {} }

    // "My recordings", opened from the home screen.
    function openRecordings() { PageStack.push(recordingsPage) }

    Connections {
        target: RecordingActions
        function onFilePlayerRequested(url: string, title: string, headers: var) {
            SharedPages.open(SharedPages.FilePlayer, null, { url: url, title: title, headers: headers })
        }
    }

    Component { id: adultPage; AdultScreen {} }
    Connections {
        target: AdultSection
        function onPageRequested() { PageStack.push(adultPage) }
    }

    NavigationRail {
        id: rail
        objectName: "navigationRail"
        visible: shell.wide
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        destinations: shell.destinations
        currentIndex: controller.currentIndex
        onDestinationChosen: index => controller.goTo(index)
    }

    // The start screen is made with the shell; every other destination when
    // it is first shown, then kept, so the first frame waits for one screen
    // only. A loader is a focus scope: the start screen stands outside one so
    // that it can take the focus before the shell is shown (a TV's hero).
    component Screen: Loader {
        // Its place in the stack. (The stack's attached index is not used:
        // Qt 6.4 never frees the attached objects it makes for it.)
        required property int slot
        active: slot === (parent as StackLayout).currentIndex
        onLoaded: active = true  // no longer bound: kept when another is shown
    }

    StackLayout {
        id: screens
        objectName: "screens"
        anchors.left: shell.wide ? rail.right : parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: shell.wide ? parent.bottom : bar.top
        currentIndex: controller.currentIndex

        HomeScreen {
            id: homeScreen
            objectName: "homeScreen"
            onSeeAll: groupKey => controller.seeAll(groupKey)
            onRecordingsRequested: shell.openRecordings()
        }
        Screen {
            id: channelsSlot
            slot: RootShellController.Channels
            sourceComponent: ChannelsTab { objectName: "channelsScreen" }
        }
        Screen {
            slot: RootShellController.Guide
            sourceComponent: GuideScreen { objectName: "guideScreen" }
        }
        Screen {
            slot: RootShellController.Sources
            sourceComponent: SourcesTab { objectName: "sourcesScreen" }
        }
        Screen {
            slot: RootShellController.Settings
            sourceComponent: SettingsScreen { objectName: "settingsScreen" }
        }
    }

    Connections {
        target: channelsSlot.item as ChannelsTab
        function onGoToSources() { controller.goTo(RootShellController.Sources) }
    }

    ScrollWatcher {
        target: screens
    }

    NavigationBar {
        id: bar
        objectName: "navigationBar"
        visible: !shell.wide
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        destinations: shell.destinations
        currentIndex: controller.currentIndex
        onDestinationChosen: index => controller.goTo(index)
    }

    // The selected destination has the keyboard focus at start (unless a
    // screen took it: a TV's hero). It follows the selected destination from
    // the rail to the bar and back when the window crosses the breakpoint.
    focus: true
    Keys.onPressed: event => {
        if (shell.activeFocus && SpatialNavigation.directionOfKey(event.key) >= 0) {
            focusNavigation()
            event.accepted = true
        }
    }

    // The shell's item that last had the focus gets it back when a page
    // over the shell (player, file player) goes.
    property Item lastFocused: null
    Connections {
        target: shell.Window.window
        function onActiveFocusItemChanged() {
            const window = shell.Window.window
            const item = window ? window.activeFocusItem : null
            // The focus left for the window itself (a popup opened by the
            // pointer closed, a clicked item took none): it goes back where
            // it was, or to the page.
            if (window && item === window.contentItem && shell.StackView.status === StackView.Active) {
                if (shell.usable(shell.lastFocused))
                    shell.lastFocused.forceActiveFocus()
                else
                    shell.focusPage()
                return
            }
            for (let p = item ? item.parent : null; p; p = p.parent) {
                if (p === shell) {
                    shell.lastFocused = item
                    return
                }
            }
        }
    }
    StackView.onActivated: {
        if (shell.lastFocused && shell.lastFocused.activeFocus)
            return
        if (shell.usable(shell.lastFocused))
            shell.lastFocused.forceActiveFocus()
        else
            shell.focusPage()
    }

    function holds(item: Item): bool {
        for (let p = item; p; p = p.parent) {
            if (p === shell)
                return true
        }
        return false
    }

    function usable(item: Item): bool {
        return item !== null && item.visible && item.enabled
    }

    // The screen of the selected destination.
    function currentScreen(): Item {
        const slot = screens.children[controller.currentIndex]
        return slot instanceof Loader ? (slot as Loader).item : slot
    }

    // The first control of the selected destination's screen, else the
    // selected destination.
    function focusPage() {
        const entry = SpatialNavigation.entryOf(shell.currentScreen())
        if (entry)
            entry.forceActiveFocus()
        else
            focusNavigation()
    }

    // A destination chosen from the rail keeps the focus there; chosen from
    // a page (See all), the focus goes with it to the new page.
    Connections {
        target: controller
        function onCurrentIndexChanged() {
            Qt.callLater(() => { // qmllint disable type
                const window = shell.Window.window
                const item = window ? window.activeFocusItem : null
                if (!shell.usable(item) || item === shell)
                    shell.focusPage()
            })
        }
    }

    function focusNavigation() {
        const items = shell.wide ? rail.items : bar.items
        const item = items.itemAt(controller.currentIndex) as NavigationItem
        if (item)
            item.focusItem.forceActiveFocus()
    }

    onWideChanged: {
        const old = shell.wide ? bar.items : rail.items
        for (let i = 0; i < old.count; ++i) {
            if (old.itemAt(i) && old.itemAt(i).focused) {
                focusNavigation()
                return
            }
        }
    }

    ReminderNotice {}

    SnackBar {
        id: resetSnack
        objectName: "settingsResetSnack"
        duration: 8000
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    Component.onCompleted: {
        controller.setUp()
        Qt.callLater(() => { // qmllint disable type
            // The window may not be active yet: the hero says itself. A
            // page pushed at once keeps its own focus.
            if (homeScreen.heroFocused || (shell.StackView.view && shell.StackView.view.currentItem !== shell))
                return
            const window = shell.Window.window
            const item = window ? window.activeFocusItem : null
            if (!item || item === shell || item === window.contentItem || !shell.holds(item))
                shell.focusNavigation()
        })
    }
}

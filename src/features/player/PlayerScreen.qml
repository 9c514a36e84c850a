pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Solvane

// The full-screen live player. Layers, bottom to top: the picture, the
// spinner, the search bubble, the error and locked views, the notice, the
// channel banner, the caption overlay, the controls, the zap list. Keys go
// to the controller before any control sees them; this page composes the
// layers and opens the sheets their buttons ask for.
// `channels` is the list a screen's playerChannels() gives, passed on as it
// is; the page zaps through it and plays `index` first.
FocusScope {
    id: page

    property var channels
    property int index: 0
    // The screen's opener, told the channel that played last as the page closes.
    property PlayerOpener opener: null
    // Captions, given by the shell: their state (`switchedOn`), the overlay
    // over the picture and the sheet the controls' captions button opens.
    property var captions: null
    property Item captionOverlay: null
    property Component captionSheet: null

    readonly property alias controller: controller
    readonly property bool controlsVisible: controller.overlays.state.controlsVisible
    readonly property playbackStatus status: controller.playback.status
    readonly property color accent: "#1FC7A8"
    readonly property color liveRed: "#E5484D"
    readonly property bool isLive: status.live

    objectName: "playerScreen"
    focus: true
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.Pane
    Accessible.name: controller.channel.info.name

    function close() {
        if (page.opener)
            page.opener.leave(controller.playingKey())
        PageStack.pop()
    }

    function cast() {
        SharedPages.open(SharedPages.CastSheet, page, { channel: controller.currentChannel, onStart: () => controller.playback.pause() })
    }

    function openTrackSheet() {
        Dialogs.open(trackSheet, { controller: controller }).then(choice => {
            if (choice === "guideMatch")
                SharedPages.open(SharedPages.GuideMatch, page, { channel: controller.currentChannel })
        })
    }

    // The captions button: no auto-hide while the caption sheet is open.
    function openCaptionSheet() {
        if (!page.captionSheet)
            return
        controller.overlays.sheetOpened()
        Dialogs.open(page.captionSheet, { captions: page.captions }).then(() => controller.overlays.sheetClosed())
    }

    Component { id: trackSheet; TrackSheet { controller: controller } }

    PlayerScreenController {
        id: controller
        objectName: "playerController"
        channels: page.channels
        index: page.index
        page: page
        // Where Select takes the focus: the play button, or the first button
        // of the error or locked view that stands in its place.
        playButton: errorView.visible ? errorView.firstButton : lockedView.visible ? lockedView.firstButton : controls.playFocusItem
        onSnackBarRequested: text => snack.show(text)
        onCloseRequested: page.close()
    }

    Component.onCompleted: controller.start()
    Component.onDestruction: controller.end()
    // Once shown, whatever closed on the way here (a sheet) leaves the keys
    // to this page.
    StackView.onActivated: if (!page.activeFocus) controller.focusPage()

    // What reaches the page itself was not for the player: it stops here, so
    // arrow keys never move the focus onto hidden controls.
    // Tab and Backtab still walk the focus chain.
    Keys.onPressed: event => { event.accepted = event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab }

    Rectangle { anchors.fill: parent; color: "black" }

    // 1. The picture.
    MpvVideo {
        id: video
        objectName: "playerVideo"
        anchors.fill: parent
        player: controller.mediaPlayer
        Accessible.role: Accessible.Animation
        Accessible.name: controller.channel.info.name
    }

    PlayerGestures {
        anchors.fill: parent
        input: controller.input
    }

    // 2. Buffering.
    BusyIndicator {
        objectName: "playerSpinner"
        anchors.centerIn: parent
        running: visible
        visible: page.status.buffering && !page.status.failed && !page.status.locked
        palette.dark: page.accent
    }

    // 3. The replacement search.
    NoticeBubble {
        objectName: "searchBubble"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: page.status.searching
        text: L10n.tr.text("playerSearching")
    }

    // 4. Every link failed and the replacement search found nothing.
    PlayerErrorView {
        id: errorView
        controller: controller
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 48)
        visible: page.status.failed && !page.status.searching && !page.status.locked
    }

    // 5. A parental-locked channel.
    PlayerLockedView {
        id: lockedView
        controller: controller
        anchors.centerIn: parent
        visible: page.status.locked
        onUnlockRequested: ParentalLock.askPin(page).then(ok => { if (ok) controller.playback.open() })
    }

    // 6. Notices (failover, typed numbers, sleep timer).
    NoticeBubble {
        objectName: "noticeBubble"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 72
        width: Math.min(implicitWidth, parent.width - 32)
        visible: page.status.notice.length > 0
        text: page.status.notice
    }

    // 7. The channel banner after a switch.
    ChannelInfoBanner {
        channel: controller.channel.info
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        visible: controller.overlays.state.bannerShown
    }

    // 8. Captions: the shell's overlay, hidden while the zap list is open.
    Item {
        anchors.fill: parent
        visible: !controller.overlays.state.zapOpen
        children: page.captionOverlay ? [page.captionOverlay] : []
    }

    // 9. The controls.
    PlayerControls {
        id: controls
        anchors.fill: parent
        controller: controller
        captions: page.captions
        centreTaken: errorView.visible || lockedView.visible
        onCastRequested: page.cast()
        onCaptionsRequested: page.openCaptionSheet()
        onSettingsRequested: page.openTrackSheet()
    }

    // 10. The zap list: opens at the playing channel each time.
    ZapList {
        id: zapList
        controller: controller
        visible: controller.overlays.state.zapOpen
        onVisibleChanged: if (visible) zapList.reopen()
        onPicked: position => controller.overlays.pickFromZap(position)
        onCloseRequested: controller.overlays.closeZap()
    }

    SnackBar { id: snack }
}

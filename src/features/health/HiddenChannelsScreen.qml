pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Solvane

// The channels the filters hide, each with a re-check of its links and a way
// to play it anyway.
Rectangle {
    id: screen
    objectName: "hiddenChannelsScreen"

    readonly property alias controller: controller

    color: Theme.pageBackground
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true
    focus: true
    Keys.onEscapePressed: PageStack.pop()
    Keys.onBackPressed: PageStack.pop()

    HiddenChannelsController { id: controller }

    PlayerOpener {
        id: opener
        focusChannel: key => opener.focusInView(list, controller.playerChannels().indexOf(key))
    }

    function play(index) {
        opener.open(controller.playerChannels(), index)
    }

    // Once shown, the first row's play button takes the focus (when the row
    // comes later, as soon as it appears).
    property bool activated: false
    property bool firstFocusPending: true
    signal focusFirstRow()
    StackView.onActivated: {
        activated = true
        focusFirstRow()
    }

    function toneColor(tone) {
        switch (tone) {
        case "good": return Theme.primary
        case "slow": return "#E0B341"
        case "bad": return Theme.error
        }
        return Theme.onSurfaceVariant
    }

    TopBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        back: true
        title: L10n.tr.text("hiddenTitle")
    }

    Text {
        objectName: "hiddenEmpty"
        visible: list.count === 0
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: L10n.tr.text("hiddenEmpty")
        font: Theme.bodyFont
        color: Theme.onSurfaceVariant
    }

    Text {
        id: explanation
        objectName: "hiddenExplanation"
        visible: list.count > 0
        anchors.top: bar.bottom
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: list.width
        text: L10n.tr.text("healthHiddenExplanation")
        wrapMode: Text.Wrap
        font: Theme.bodySmallFont
        color: Theme.onSurfaceVariant
        horizontalAlignment: Text.AlignLeft
    }

    ListView {
        id: list
        objectName: "hiddenList"
        visible: count > 0
        anchors.top: explanation.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 880)
        topMargin: 4
        bottomMargin: 16
        clip: true
        spacing: 4
        model: controller.model
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row
            required property int index
            required property string name
            required property string logo
            required property string subtitle
            required property string tone
            objectName: "hiddenRow"
            // Where the focus goes back to from the player.
            readonly property Item focusTarget: playAnyway.focusItem
            function takeFirstFocus() {
                if (index === 0 && screen.activated && screen.firstFocusPending) {
                    screen.firstFocusPending = false
                    playAnyway.focusItem.forceActiveFocus()
                }
            }
            Component.onCompleted: takeFirstFocus()
            Connections {
                target: screen
                function onFocusFirstRow() { row.takeFirstFocus() }
            }
            width: list.width
            height: 64

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                spacing: 12
                ChannelLogo {
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 42
                    name: row.name
                    logo: row.logo
                    radius: 6
                    fontSize: 16
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: row.name
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font: Theme.bodyFont
                        color: Theme.onSurface
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        objectName: "hiddenSubtitle"
                        Layout.fillWidth: true
                        text: row.subtitle
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        color: screen.toneColor(row.tone)
                        horizontalAlignment: Text.AlignLeft
                    }
                }
                IconButton {
                    objectName: "tryAgainButton"
                    icon: "refresh"
                    toolTip: L10n.tr.text("hiddenTryAgain")
                    enabled: !controller.scanning
                    spatial: enabled
                    onClicked: {
                        if (!enabled)
                            return
                        // The button greys out while its scan runs: the
                        // focus stays in the row.
                        playAnyway.focusItem.forceActiveFocus()
                        controller.tryAgain(row.index)
                    }
                }
                IconButton {
                    id: playAnyway
                    objectName: "playAnywayButton"
                    icon: "play"
                    toolTip: L10n.tr.text("hiddenPlayAnyway")
                    onClicked: screen.play(row.index)
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// The guide tab: the app bar (reminders, refresh), the progress line while
// the guide refreshes, and the time grid, its spinner or its empty state.
Item {
    id: screen

    readonly property alias controller: guide
    // A grid that appears (at first, or after the empty state) opens at now.
    readonly property int shown: guide.content
    onShownChanged: if (shown === GuideScreenController.Grid) grid.reset()

    GuideScreenController { id: guide }

    Component { id: programSheet; ProgramSheet {} }
    Component { id: remindersSheet; RemindersSheet {} }

    PlayerOpener {
        id: opener
        focusChannel: key => grid.focusRow(guide.playerChannels().indexOf(key))
    }

    function openPlayer(channels, index) {
        opener.open(channels, index)
    }

    function openProgram(row, index) {
        Dialogs.open(programSheet, { guide: guide, row: row, index: index, snackBar: snack }).then(channels => {
            if (channels)
                screen.openPlayer(channels, 0)
        })
    }

    function openReminders() {
        Dialogs.open(remindersSheet)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    TopBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: L10n.tr.text("guideTitle")

        IconButton {
            id: remindersButton
            objectName: "guideRemindersButton"
            icon: "bell"
            toolTip: L10n.tr.text("guideReminders")
            onClicked: screen.openReminders()
        }
        IconButton {
            objectName: "guideRefreshButton"
            icon: "refresh"
            toolTip: L10n.tr.text("guideUpdate")
            enabled: !guide.refreshing
            onClicked: guide.refresh()
        }
    }

    ProgressBar {
        id: progress
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        height: 2
        visible: guide.refreshing
        indeterminate: true
    }

    Item {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.topMargin: guide.refreshing ? 2 : 0
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "guideSpinner"
            anchors.centerIn: parent
            visible: guide.content === GuideScreenController.Loading
            running: visible
        }

        Column {
            id: empty
            objectName: "guideEmpty"
            visible: guide.content === GuideScreenController.Empty
            anchors.centerIn: parent
            width: Math.min(480, parent.width - 64)
            spacing: 0

            SvgIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "calendar"
                size: 56
                color: "#A0A0AE"
            }
            Item { width: 1; height: 12 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.tr.text(guide.refreshing ? "guideUpdating" : "guideEmpty")
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Item { width: 1; height: 8; visible: !guide.refreshing }
            Text {
                visible: !guide.refreshing
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.tr.text("guideEmptyNote")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: "#A0A0AE"
                font: Theme.bodyFont
            }
            Item { width: 1; height: 16; visible: !guide.refreshing }
            AccentButton {
                id: emptyRefresh
                objectName: "guideEmptyRefresh"
                visible: !guide.refreshing
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.tr.text("guideUpdate")
                icon.source: Icons.url("refresh", Theme.onPrimary)
                font.capitalization: Font.MixedCase
                Accessible.name: text
                onClicked: guide.refresh()
                Component.onCompleted: SpatialNavigation.add(emptyRefresh)
                Component.onDestruction: SpatialNavigation.remove(emptyRefresh)
            }
        }

        GuideGrid {
            id: grid
            objectName: "guideGrid"
            anchors.fill: parent
            visible: guide.content === GuideScreenController.Grid
            controller: guide
            onProgramChosen: (row, index) => screen.openProgram(row, index)
            onChannelChosen: row => screen.openPlayer(guide.playerChannels(), row)
            onLeaveRequested: remindersButton.focusItem.forceActiveFocus()
        }
    }

    SnackBar {
        id: snack
        objectName: "guideSnack"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}

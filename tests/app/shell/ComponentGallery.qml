import QtQuick
import QtQuick.Controls
import Solvane

// Every shared component in one page, for the screenshot script.
Rectangle {
    id: gallery
    anchors.fill: parent
    color: Theme.pageBackground

    TopBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.tr.text("navChannels")
        IconButton {
            toolTip: "Refresh"
            icon: "refresh"
        }
    }

    Column {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.margins: 16
        spacing: 16

        Row {
            spacing: 8
            FilterChip { text: L10n.tr.text("navHome"); selected: true }
            FilterChip { text: L10n.tr.text("navGuide") }
            FilterChip { id: focusedChip; text: L10n.tr.text("navSources") }
        }

        SegmentedButton {
            width: 360
            segments: [L10n.tr.text("navHome"), L10n.tr.text("navChannels"), L10n.tr.text("navGuide")]
            currentIndex: 1
        }

        Row {
            spacing: 16
            Repeater {
                model: 3
                TvFocusable {
                    id: tile
                    required property int index
                    width: 160
                    height: 90
                    radius: Theme.cardRadius
                    Rectangle {
                        anchors.fill: parent
                        radius: Theme.cardRadius
                        color: Theme.cardColor
                        Text {
                            anchors.centerIn: parent
                            text: "Tile " + (tile.index + 1)
                            color: Theme.onSurface
                            font: Theme.titleMediumFont
                        }
                    }
                    Component.onCompleted: if (index === 1) focusItem.forceActiveFocus()
                }
            }
        }

        AppCard {
            width: 360
            height: 48
            Text { anchors.centerIn: parent; text: "AppCard"; color: Theme.onSurfaceVariant; font: Theme.bodyFont }
        }

        AppTextField {
            width: 360
            placeholderText: L10n.tr.text("navSources")
        }
    }

    SnackBar { id: snack }

    BottomSheet {
        id: sheet
        Column {
            width: parent.width
            padding: 16
            Label { text: L10n.tr.text("navSettings"); font: Theme.titleMediumFont; color: Theme.onSurface }
        }
    }

    AppDialog {
        id: dialog
        title: L10n.tr.text("navGuide")
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label { text: "Solvane"; color: Theme.onSurfaceVariant }
    }

    // "snack", "sheet" or "dialog".
    function show(what) {
        if (what === "snack") snack.show(L10n.tr.text("navHome"), L10n.tr.text("navSources"), () => {})
        if (what === "sheet") sheet.open()
        if (what === "dialog") dialog.open()
    }
}

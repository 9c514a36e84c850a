pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Window
import Solvane

// The sources tab: the user's sources as cards, the built-in library below
// them, refresh of all sources, and the add, edit and delete flows.
Rectangle {
    id: tab

    readonly property alias controller: ctl
    // True once the first list of sources is on screen.
    property bool populated: false
    // Up from the list's first row reaches the top bar (and from there "Add
    // source"), not the navigation rail beside it.
    readonly property bool spatialScope: true
    // The arrows from the rail, and a page that opens, start at "Add source".
    readonly property Item spatialEntry: addButton.focusItem

    color: Theme.pageBackground

    SourcesController {
        id: ctl
        // The linter of Qt 6.4 takes Qt.callLater for a QJSValue property, not a method.
        onLoadedChanged: if (loaded) Qt.callLater(() => tab.populated = true) // qmllint disable type
        onSnack: (text, failure) => {
            snackBar.background = failure ? "#4A1F22" : Theme.snackBarBackground
            snackBar.show(text)
        }
    }

    TopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.tr.text("sourcesTitle")

        ToolButton {
            id: refreshAll
            objectName: "refreshAllButton"
            enabled: ctl.canRefreshAll
            // "Add source" is the stop below the top bar, before the list.
            Keys.onDownPressed: addButton.focusItem.forceActiveFocus()
            ToolTip.visible: hovered || visualFocus
            ToolTip.text: L10n.tr.text("sourcesRefreshAll")
            Accessible.name: ToolTip.text
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 24
                SourceIcon {
                    anchors.centerIn: parent
                    name: "refresh"
                    color: ctl.canRefreshAll ? Theme.onSurface : Theme.outline
                }
            }
            onClicked: ctl.refreshAll()
            FocusRing { control: refreshAll; radius: height / 2 }
        }
    }

    TvFocusable {
        id: addButton
        objectName: "addSourceButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        // Declared next to the top bar so that Tab reaches it early; drawn
        // above the list. The arrows reach it early too: it is the stop
        // between the top bar and the list (up from the list's first row
        // reaches the top bar, down from there this button), not the last
        // one below some 30 library rows.
        z: 2
        spatial: false
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Up) {
                event.accepted = refreshAll.enabled
                if (refreshAll.enabled)
                    refreshAll.forceActiveFocus()
            } else if (event.key === Qt.Key_Down) {
                event.accepted = SpatialNavigation.move(refreshAll, SpatialNavigation.Down)
            } else if (event.key === (L10n.rtl ? Qt.Key_Right : Qt.Key_Left)) {
                // Towards the rail, as from the top bar: a row half hidden
                // at the list's foot reaches down beside the button, and
                // taking it would scroll the list.
                event.accepted = SpatialNavigation.move(refreshAll, SpatialNavigation.directionOfKey(event.key))
            }
        }
        width: addRow.implicitWidth + 40
        height: 56
        radius: 16
        accessibleName: L10n.tr.text("sourcesAdd")
        // The teal frame would vanish on the teal button.
        frameColor: Theme.onSurface
        tapAction: () => Dialogs.open(addSheet)
        // A stop for the arrows of others (the rail's Right, a row beside it).
        Component.onCompleted: SpatialNavigation.add(addButton.focusItem)

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.primary
            Row {
                id: addRow
                anchors.centerIn: parent
                spacing: 8
                SourceIcon { name: "add"; color: Theme.onPrimary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.tr.text("sourcesAdd")
                    font: Theme.labelFont
                    color: Theme.onPrimary
                }
            }
        }
    }

    BusyIndicator {
        objectName: "sourcesLoading"
        anchors.centerIn: parent
        visible: !ctl.loaded && !ctl.failed
        running: visible
        Material.accent: Theme.primary
    }

    Text {
        objectName: "sourcesFailed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: ctl.failed
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: ctl.failureText
        font: Theme.bodyFont
        color: Theme.onSurface
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Column {
        objectName: "sourcesEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: ctl.loaded && ctl.sourceCount === 0
        spacing: 8

        SourceIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "playlist"
            size: 56
            color: Theme.onSurfaceVariant
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.tr.text("sourcesEmptyTitle")
            font: Theme.titleMediumFont
            color: Theme.onSurface
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.tr.text("sourcesEmptyHint")
            font: Theme.bodyFont
            color: Theme.onSurfaceVariant
        }
    }

    Flickable {
        id: list
        objectName: "sourcesList"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // Where the column reaches under the floating button, the list ends
        // above it, so that the button never covers a switch.
        anchors.bottomMargin: (width - body.width) / 2 >= addButton.width + 32 ? 0 : addButton.height + 24
        visible: ctl.loaded && ctl.sourceCount > 0
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            width: Math.min(list.width - 32, 880)
            x: (list.width - width) / 2
            y: 8
            spacing: 8

            Text {
                objectName: "mySourcesHeading"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: L10n.tr.text("sourcesMine")
                font: Theme.titleMediumFont
                color: Theme.primary
                topPadding: 8
            }
            Text {
                horizontalAlignment: Text.AlignLeft
                objectName: "noUserSources"
                width: parent.width
                visible: ctl.cards.count === 0
                wrapMode: Text.Wrap
                text: L10n.tr.text("sourcesMineEmpty")
                font: Theme.bodyFont
                color: Theme.onSurfaceVariant
            }
            Repeater {
                objectName: "cardRepeater"
                model: ctl.cards
                // A card added by the user is scrolled into sight.
                onItemAdded: (index, item) => {
                    if (tab.populated)
                        Qt.callLater(() => SpatialNavigation.ensureVisible(item))
                }
                delegate: SourceCard {
                    objectName: "sourceCard"
                    width: body.width
                    controller: ctl
                    onMenuChosen: action => tab.onCardMenu(sourceId, action, focusItem)
                }
            }

            Text {
                objectName: "libraryHeading"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                topPadding: 16
                text: L10n.tr.text("sourcesLibrary")
                font: Theme.titleMediumFont
                color: Theme.primary
            }
            Text {
                horizontalAlignment: Text.AlignLeft
                width: parent.width
                wrapMode: Text.Wrap
                text: L10n.tr.text("sourcesLibraryLine")
                font: Theme.bodyFont
                color: Theme.onSurfaceVariant
            }
            Column {
                width: parent.width
                spacing: 0
                Repeater {
                    objectName: "libraryRepeater"
                    model: ctl.library
                    delegate: LibraryTile {
                        width: body.width
                        controller: ctl
                    }
                }
            }
        }
    }

    BottomSheet {
        id: addSheet
        objectName: "addSheet"
        accessibleName: L10n.tr.text("sourcesAdd")

        onOpened: (addChoices.itemAt(0) as TvFocusable).focusItem.forceActiveFocus()

        Column {
            width: parent.width
            // Popups sit outside the mirrored window content.
            LayoutMirroring.enabled: L10n.rtl
            LayoutMirroring.childrenInherit: true
            Repeater {
                id: addChoices
                model: [{ icon: "link", key: "sourceAddFromLink", choice: 0 },
                        { icon: "folder", key: "sourceAddFromFile", choice: 1 }]
                delegate: TvFocusable {
                    id: choice
                    required property var modelData
                    objectName: "addChoice" + modelData.choice
                    width: parent.width
                    height: 56
                    radius: 0
                    accessibleName: choiceLabel.text
                    accessibleRole: Accessible.MenuItem
                    tapAction: () => {
                        addSheet.close()
                        tab.onAddChoice(choice.modelData.choice)
                    }
                    Row {
                        anchors.fill: parent
                        spacing: 16
                        leftPadding: 24
                        SourceIcon { name: choice.modelData.icon; color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            id: choiceLabel
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.tr.text(choice.modelData.key)
                            font: Theme.bodyFont
                            color: Theme.onSurface
                        }
                    }
                }
            }
        }
    }

    SourceDialog {
        id: sourceDialog
        objectName: "sourceDialog"
        controller: ctl
    }

    AppDialog {
        id: confirmDelete
        objectName: "deleteDialog"
        property var sourceId: -1
        title: L10n.tr.text("sourceDeleteTitle")
        contentItem: Text {
            LayoutMirroring.enabled: L10n.rtl
            horizontalAlignment: Text.AlignLeft
            text: ctl.deleteText(confirmDelete.sourceId)
            wrapMode: Text.Wrap
            font: Theme.bodyFont
            color: Theme.onSurfaceVariant
        }
        footer: DialogButtonBox {
            LayoutMirroring.enabled: L10n.rtl
            LayoutMirroring.childrenInherit: true
            background: null
            padding: 16
            FlatButton {
                text: L10n.tr.text("sourceCancel")
                onClicked: confirmDelete.close()
            }
            AccentButton {
                objectName: "confirmDeleteButton"
                // Destructive: the error colour, not the accent.
                Material.accent: Theme.error
                textColor: Theme.onError
                text: L10n.tr.text("sourceDelete")
                onClicked: {
                    confirmDelete.close()
                    ctl.deleteSource(confirmDelete.sourceId)
                }
            }
        }
    }

    FilePicker {
        id: fileDialog
        objectName: "fileDialog"
        mode: "open"
        onChosen: file => ctl.addFile(file)
    }

    SnackBar {
        id: snackBar
        objectName: "sourcesSnack"
        duration: 4000
    }

    // The sheet is gone when the chosen dialog closes: focus goes back to
    // the button that opened the sheet.
    function onAddChoice(choice) {
        if (choice === 0)
            sourceDialog.openFor(-1, addButton.focusItem)
        else
            Dialogs.open(fileDialog, {}, addButton.focusItem)
    }

    // The card's menu is gone when the dialog closes: focus goes back to
    // the card.
    function onCardMenu(sourceId, action, card) {
        if (action === "refresh") {
            ctl.refresh(sourceId)
        } else if (action === "edit") {
            sourceDialog.openFor(sourceId, card)
        } else if (action === "delete") {
            Dialogs.open(confirmDelete, { sourceId: sourceId }, card)
        }
    }
}

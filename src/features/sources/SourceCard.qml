import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Solvane

// The card of one user source: icon, name and link, status line, error
// line, the on/off switch and the menu (refresh, edit, delete).
TvFocusable {
    id: card

    required property var controller
    required property var sourceId
    required property string name
    required property string url
    required property bool isFile
    required property bool enabled
    required property bool refreshing
    required property string status
    required property string error

    // "refresh", "edit" or "delete", chosen in the card's menu.
    signal menuChosen(string action)

    radius: Theme.cardRadius
    implicitHeight: box.implicitHeight
    accessibleName: name
    accessibleDescription: status
    tapAction: () => menu.popup(menuButton, 0, menuButton.height)
    secondaryAction: tapAction

    // The arrow towards the end side goes from the card to its switch, then
    // to its menu button, and back the other way; the others move by layout.
    spatial: false
    readonly property int forwardKey: L10n.rtl ? Qt.Key_Left : Qt.Key_Right
    readonly property int backKey: L10n.rtl ? Qt.Key_Right : Qt.Key_Left
    Keys.onPressed: event => {
        const direction = SpatialNavigation.directionOfKey(event.key)
        if (event.key === card.forwardKey) {
            cardSwitch.forceActiveFocus()
            event.accepted = true
        } else if (direction >= 0) {
            event.accepted = SpatialNavigation.move(card.focusItem, direction)
        }
    }
    Component.onCompleted: {
        SpatialNavigation.add(card.focusItem)
        SpatialNavigation.add(cardSwitch)
        SpatialNavigation.add(menuButton)
    }
    Component.onDestruction: {
        SpatialNavigation.remove(card.focusItem)
        SpatialNavigation.remove(cardSwitch)
        SpatialNavigation.remove(menuButton)
    }

    Rectangle {
        id: box
        anchors.fill: parent
        implicitHeight: row.implicitHeight + 24
        radius: Theme.cardRadius
        color: Theme.cardColor
        clip: true

        ProgressBar {
            objectName: "cardProgress"
            visible: card.refreshing
            indeterminate: true
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 2
            Material.accent: Theme.primary
        }

        RowLayout {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 4
            spacing: 12

            SourceIcon {
                name: card.isFile ? "file" : "cloud"
                color: card.enabled ? Theme.primary : Theme.onSurfaceVariant
                Layout.alignment: Qt.AlignVCenter
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {

                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    text: card.name
                    font.family: Theme.bodyFont.family
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                    elide: Text.ElideRight
                }
                Text {
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    // Links read left to right in every language.
                    text: card.isFile && card.url.length === 0 ? "" : "\u2066" + card.url + "\u2069"
                    visible: text.length > 0
                    font: Theme.bodySmallFont
                    color: Theme.onSurfaceVariant
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                // The wrapping lines take their width from the row, never
                // from the text, so wrapping cannot feed back into the layout.
                Text {
                    horizontalAlignment: Text.AlignLeft
                    objectName: "cardStatus"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    text: card.status
                    font: Theme.bodySmallFont
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
                Text {
                    horizontalAlignment: Text.AlignLeft
                    objectName: "cardError"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    visible: card.error.length > 0
                    text: card.error
                    font: Theme.bodySmallFont
                    color: Theme.error
                    wrapMode: Text.Wrap
                }
            }

            Switch {
                id: cardSwitch
                objectName: "cardSwitch"
                Keys.onPressed: event => {
                    if (event.key === card.backKey || event.key === card.forwardKey) {
                        (event.key === card.backKey ? card.focusItem : menuButton).forceActiveFocus()
                        event.accepted = true
                    }
                }
                checked: card.enabled
                Accessible.name: card.name
                Material.accent: Theme.primary
                onToggled: {
                    card.controller.setEnabled(card.sourceId, checked)
                    // Follows the row: moves for good when the write reaches the table.
                    checked = Qt.binding(() => card.enabled)
                }
            }

            ToolButton {
                id: menuButton
                objectName: "cardMenuButton"
                Keys.onPressed: event => {
                    if (event.key === card.backKey) {
                        cardSwitch.forceActiveFocus()
                        event.accepted = true
                    }
                }
                Accessible.name: L10n.tr.text("sourceMenuMore")
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    SourceIcon { anchors.centerIn: parent; name: "more"; color: Theme.onSurfaceVariant }
                }
                onClicked: menu.popup(menuButton, 0, menuButton.height)
                FocusRing { control: menuButton; radius: height / 2 }
            }
        }
    }

    Menu {
        id: menu
        objectName: "cardMenu"
        Material.background: Theme.surfaceContainerHigh
        Material.foreground: Theme.onSurface

        MenuItem {
            text: L10n.tr.text("sourceMenuRefresh")
            enabled: !card.refreshing
            icon.source: refreshIcon.source
            onTriggered: card.menuChosen("refresh")
        }
        MenuItem {
            text: L10n.tr.text("sourceMenuEdit")
            icon.source: editIcon.source
            onTriggered: card.menuChosen("edit")
        }
        MenuItem {
            text: L10n.tr.text("sourceMenuDelete")
            icon.source: deleteIcon.source
            icon.color: Theme.error
            onTriggered: card.menuChosen("delete")
        }
    }

    SourceIcon { id: refreshIcon; visible: false; name: "refresh"; color: Theme.onSurface }
    SourceIcon { id: editIcon; visible: false; name: "edit"; color: Theme.onSurface }
    SourceIcon { id: deleteIcon; visible: false; name: "delete"; color: Theme.error }
}

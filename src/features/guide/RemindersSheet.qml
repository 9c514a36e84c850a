pragma ComponentBehavior: Bound

import QtQuick
import Solvane

// The stored reminders, soonest first, each with a button that cancels it.
BottomSheet {
    id: sheet
    objectName: "remindersSheet"

    accessibleName: L10n.tr.text("guideReminders")
    RemindersController { id: reminders }

    // The keys start on the first reminder's button.
    onOpened: {
        const first = list.itemAtIndex(0)
        if (first)
            first.removeButton.focusItem.forceActiveFocus()
    }

    Column {
        width: parent.width
        bottomPadding: 12

        Text {
            x: 24
            width: parent.width - 48
            height: 40
            text: L10n.tr.text("guideReminders")
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.bold: true
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
        }

        Text {
            objectName: "remindersEmpty"
            visible: reminders.count === 0
            x: 24
            width: parent.width - 48
            topPadding: 8
            bottomPadding: 8
            text: L10n.tr.text("guideNoReminders")
            color: "#A0A0AE"
            font: Theme.bodyFont
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }

        ListView {
            id: list
            objectName: "remindersList"
            visible: reminders.count > 0
            width: parent.width
            // At most about half the window; more reminders scroll.
            height: Math.min(contentHeight, (sheet.parent ? sheet.parent.height : 800) * 0.5)
            clip: true
            model: reminders.model
            boundsBehavior: Flickable.StopAtBounds

            delegate: Item {
                id: entry
                required property int index
                required property string title
                required property string line
                readonly property Item removeButton: remove
                width: list.width
                height: 64

                // The row of the focused button stands out.
                Rectangle {
                    objectName: "focusRing"
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    radius: 12
                    visible: remove.focused
                    color: Qt.rgba(1, 1, 1, 0.08)
                    border.width: 2
                    border.color: Theme.focusFrame
                }

                objectName: "reminderRow" + entry.index
                Accessible.role: Accessible.ListItem
                Accessible.name: entry.title + ", " + entry.line

                SvgIcon {
                    id: bell
                    anchors.left: parent.left
                    anchors.leftMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    name: "bell_ring"
                    color: Theme.primary
                }
                Column {
                    anchors.left: bell.right
                    anchors.leftMargin: 16
                    anchors.right: remove.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        objectName: "reminderTitle"
                        width: parent.width
                        text: entry.title
                        color: Theme.onSurface
                        font: Theme.bodyFont
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        width: parent.width
                        text: entry.line
                        color: "#A0A0AE"
                        font: Theme.bodySmallFont
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                }
                IconButton {
                    id: remove
                    objectName: "reminderRemove" + entry.index
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "delete"
                    toolTip: L10n.tr.text("guideCancelReminder")
                    onClicked: reminders.remove(entry.index)
                }
            }
        }
    }
}

import QtQuick
import Solvane

// The notice of a reminder that is due, over whatever screen is shown: the
// programme, the channel and a Watch action that opens the channel.
Item {
    id: notice
    objectName: "reminderNotice"

    ReminderNoticeController {
        id: reminder
        onSerialChanged: if (reminder.showing) hideTimer.restart()
    }

    anchors.top: parent ? parent.top : undefined
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.topMargin: 16
    width: Math.min(parent ? parent.width - 32 : 480, 480)
    height: box.height
    z: 2000
    visible: reminder.showing
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true

    Accessible.role: Accessible.AlertMessage
    Accessible.name: reminder.title + ". " + reminder.body

    Timer {
        id: hideTimer
        interval: 60000
        onTriggered: reminder.dismiss()
    }

    Rectangle {
        id: box
        width: parent.width
        height: column.implicitHeight + 24
        radius: 12
        color: Theme.snackBarBackground
        border.width: 1
        border.color: Theme.primary

        Column {
            id: column
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 4

            Row {
                width: parent.width
                spacing: 8
                SvgIcon { name: "bell_ring"; color: Theme.primary; size: 20 }
                Text {
                    objectName: "reminderNoticeTitle"
                    width: parent.width - 28 - close.width
                    text: reminder.title
                    color: Theme.snackBarText
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                IconButton {
                    id: close
                    icon: "close"
                    toolTip: L10n.tr.text("reminderNoticeClose")
                    color: Theme.snackBarText
                    onClicked: reminder.dismiss()
                }
            }
            Text {
                width: parent.width
                text: reminder.body
                color: Theme.snackBarText
                font: Theme.bodyFont
                wrapMode: Text.Wrap
            }
            AccentButton {
                id: watch
                objectName: "reminderNoticeWatch"
                text: L10n.tr.text("reminderNoticeWatch")
                icon.source: Icons.url("play", Theme.onPrimary)
                font.capitalization: Font.MixedCase
                Accessible.name: text
                onClicked: reminder.watchChannel()
                Component.onCompleted: SpatialNavigation.add(watch)
                Component.onDestruction: SpatialNavigation.remove(watch)
            }
        }
    }
}

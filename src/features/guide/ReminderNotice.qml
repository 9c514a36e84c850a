import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// The notice of a reminder that is due, above whatever is shown (an open
// sheet or dialog too): the programme, the channel and a Watch action that
// opens the channel. It takes the focus while it shows, so the remote
// reaches Watch; Escape or Back closes it and the focus goes back.
Popup {
    id: notice
    objectName: "reminderNotice"

    ReminderNoticeController {
        id: reminder
        onSerialChanged: if (reminder.showing) hideTimer.restart()
    }

    readonly property bool showing: reminder.showing
    onShowingChanged: showing ? Dialogs.open(notice) : close()
    Component.onCompleted: if (showing) Dialogs.open(notice)

    Material.theme: Material.Dark
    Material.accent: Theme.primary
    Material.foreground: Theme.snackBarText

    parent: Overlay.overlay
    // Above the sheets and dialogs, which open at the default stacking.
    z: 1000
    modal: false
    dim: false
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    width: parent ? Math.min(parent.width - 32, 480) : 480
    x: parent ? (parent.width - width) / 2 : 0
    y: 16

    // Escape closes the popup itself; the notice is gone then too.
    onClosed: if (reminder.showing) reminder.dismiss()

    Timer {
        id: hideTimer
        interval: 60000
        onTriggered: reminder.dismiss()
    }

    background: Rectangle {
        radius: 12
        color: Theme.snackBarBackground
        border.width: 1
        border.color: Theme.primary
    }

    contentItem: FocusScope {
        focus: true
        implicitHeight: column.implicitHeight + 24
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true
        Accessible.role: Accessible.AlertMessage
        Accessible.name: reminder.title + ". " + reminder.body
        Keys.onBackPressed: notice.close()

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
                    width: parent.width - 28 - closeButton.width
                    horizontalAlignment: Text.AlignLeft
                    // The language sets the direction, not a Latin title.
                    text: (L10n.rtl ? "\u200F" : "\u200E") + reminder.title
                    color: Theme.snackBarText
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                IconButton {
                    id: closeButton
                    objectName: "reminderNoticeClose"
                    icon: "close"
                    toolTip: L10n.tr.text("reminderNoticeClose")
                    color: Theme.snackBarText
                    onClicked: reminder.dismiss()
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: (L10n.rtl ? "\u200F" : "\u200E") + reminder.body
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
                focus: true
                Accessible.name: text
                onClicked: reminder.watchChannel()
                // A plain button takes only Space and Select.
                Keys.onReturnPressed: reminder.watchChannel()
                Keys.onEnterPressed: reminder.watchChannel()
                // The focus frame, which the filled button lacks.
                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: watch.leftInset - 3
                    anchors.rightMargin: watch.rightInset - 3
                    anchors.topMargin: watch.topInset - 3
                    anchors.bottomMargin: watch.bottomInset - 3
                    radius: 6
                    color: "transparent"
                    border.width: 3
                    border.color: Theme.onSurface
                    visible: watch.activeFocus
                }
                Component.onCompleted: SpatialNavigation.add(watch)
                Component.onDestruction: SpatialNavigation.remove(watch)
            }
        }
    }
}

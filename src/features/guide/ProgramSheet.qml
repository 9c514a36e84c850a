import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// The details of one programme and what can be done with it: replay it,
// record it, watch the channel, set or cancel a reminder.
BottomSheet {
    id: sheet
    objectName: "programSheet"

    property GuideScreenController guide
    property int row: -1
    property int index: -1
    property var snackBar
    // Answers the channel to watch, as a list of one for the player.
    property DialogReply reply

    maxWidth: 720
    accessibleName: program.title

    ProgramSheetController {
        id: program
        onNotice: text => { if (sheet.snackBar) sheet.snackBar.show(text) }
    }
    Component.onCompleted: program.show(sheet.guide, sheet.row, sheet.index)

    Flickable {
        id: scroller
        width: parent.width
        height: Math.min(details.implicitHeight, (sheet.parent ? sheet.parent.height : 800) * 0.8 - 52)
        contentHeight: details.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: details
            x: 20
            width: scroller.width - 40
            bottomPadding: 20

            Text {
                objectName: "programTitle"
                width: parent.width
                text: program.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Item { width: 1; height: 4; visible: program.subTitle.length > 0 }
            Text {
                visible: program.subTitle.length > 0
                width: parent.width
                text: program.subTitle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: "#A0A0AE"
                font: Theme.bodyFont
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Item { width: 1; height: 8 }
            Row {
                width: parent.width
                spacing: 6
                SvgIcon { name: "schedule"; size: 16; color: "#A0A0AE"; anchors.verticalCenter: parent.verticalCenter }
                // Read as one: the day and the times.
                Accessible.role: Accessible.StaticText
                Accessible.name: program.dateText + " " + program.timeRangeText
                Text {
                    text: program.dateText + "  "
                    color: "#A0A0AE"
                    font: Theme.bodyFont
                }
                Text {
                    objectName: "programTimeRange"
                    // Times always read left to right.
                    text: "\u2066" + program.timeRangeText + "\u2069"
                    color: "#A0A0AE"
                    font: Theme.bodyFont
                }
            }
            Item { width: 1; height: 4 }
            Text {
                width: parent.width
                text: program.channelName
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: "#1FC7A8"
                font: Theme.bodyFont
                horizontalAlignment: Text.AlignLeft
            }
            Item { width: 1; height: 12; visible: program.description.length > 0 }
            Text {
                visible: program.description.length > 0
                width: parent.width
                text: program.description
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.onSurface
                font: Theme.bodyFont
                lineHeight: 1.4
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }

            Item { width: 1; height: 16; visible: program.showCatchup }
            Button {
                id: catchupButton
                objectName: "programCatchup"
                visible: program.showCatchup
                width: parent.width
                text: L10n.tr.text(program.running ? "guideWatchFromStart" : "guideWatchProgramme")
                icon.source: Icons.url("replay", Theme.onSurface)
                Material.background: Theme.surfaceContainerHighest
                font.capitalization: Font.MixedCase
                Accessible.name: text
                onClicked: {
                    sheet.close()
                    program.watchCatchup()
                }
                Component.onCompleted: SpatialNavigation.add(catchupButton)
                Component.onDestruction: SpatialNavigation.remove(catchupButton)
                FocusRing { control: catchupButton }
            }

            Item { width: 1; height: 16; visible: program.showRecord }
            Button {
                id: recordButton
                objectName: "programRecord"
                visible: program.showRecord
                width: parent.width
                flat: true
                text: L10n.tr.text("guideRecord")
                icon.source: Icons.url("record", "#E5484D")
                icon.color: "#E5484D"
                font.capitalization: Font.MixedCase
                Accessible.name: text
                background: Rectangle {
                    implicitHeight: 40
                    radius: 20
                    color: "transparent"
                    border.width: recordButton.activeFocus ? 3 : 1
                    border.color: recordButton.activeFocus ? Theme.focusFrame : Theme.outline
                }
                onClicked: {
                    const snack = sheet.snackBar
                    sheet.close()
                    const message = program.record()
                    if (message.length > 0 && snack)
                        snack.show(message)
                }
                Component.onCompleted: SpatialNavigation.add(recordButton)
                Component.onDestruction: SpatialNavigation.remove(recordButton)
            }

            Item { width: 1; height: 12 }
            Row {
                id: actions
                width: parent.width
                spacing: 12
                readonly property real buttonWidth: program.showReminder ? (width - spacing) / 2 : width

                AccentButton {
                    id: watchButton
                    objectName: "programWatch"
                    width: actions.buttonWidth
                    text: L10n.tr.text("guideWatchChannel")
                    icon.source: Icons.url("play", Theme.onPrimary)
                    font.capitalization: Font.MixedCase
                    Accessible.name: text
                    onClicked: {
                        if (sheet.reply)
                            sheet.reply.finish(program.playerChannels())
                        sheet.close()
                    }
                    Component.onCompleted: SpatialNavigation.add(watchButton)
                    Component.onDestruction: SpatialNavigation.remove(watchButton)
                }
                Button {
                    id: reminderButton
                    objectName: "programReminder"
                    visible: program.showReminder
                    width: actions.buttonWidth
                    flat: true
                    text: L10n.tr.text(program.hasReminder ? "guideCancelReminder" : "guideRemindMe")
                    icon.source: Icons.url(program.hasReminder ? "bell_off" : "bell", Theme.primary)
                    font.capitalization: Font.MixedCase
                    Accessible.name: text
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: "transparent"
                        border.width: reminderButton.activeFocus ? 3 : 1
                        border.color: reminderButton.activeFocus ? Theme.focusFrame : Theme.outline
                    }
                    onClicked: program.toggleReminder()
                    Component.onCompleted: SpatialNavigation.add(reminderButton)
                    Component.onDestruction: SpatialNavigation.remove(reminderButton)
                }
            }
        }
    }

    onOpened: watchButton.forceActiveFocus()
}

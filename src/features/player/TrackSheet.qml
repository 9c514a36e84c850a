pragma ComponentBehavior: Bound

import QtQuick
import Solvane

// The playback settings: the stream link, the tracks the engine reports, the
// sleep timer, watching from the start and the guide match. Read from the
// controller when it opens and again after each track choice, so a track
// shows selected only once the engine took it.
BottomSheet {
    id: sheet

    required property PlayerScreenController controller
    // Answers "guideMatch" when the guide match of the current channel is asked for.
    property DialogReply reply
    // Captions: the caption sheet's own entry goes under the subtitles.
    property Component captionsEntry: null

    property var contents: controller.tracks.sheet()
    readonly property color accent: "#1FC7A8"

    objectName: "trackSheet"
    maxWidth: 720

    // The chips by "kind:id" (sleep chips as "sleep:minutes"), so the focus
    // can return to a chip after the contents were read again.
    property var chips: ({})

    // The chip that last had the focus, given it back after a new reading.
    property string focusedKey
    accessibleName: L10n.tr.text("playerSettings")

    function reread() {
        const next = sheet.controller.tracks.sheet()
        if (JSON.stringify(next) === JSON.stringify(sheet.contents))
            return
        const key = sheet.focusedKey
        sheet.contents = next
        if (key.length > 0)
            sheet.focusChip(key)
    }

    function focusChip(key) {
        const chip = sheet.chips[key] as TvFocusable
        if (chip)
            chip.focusItem.forceActiveFocus()
    }

    // The remote starts on the first section's current choice.
    function focusFirst() {
        const sections = sheet.contents.sections || []
        if (sections.length > 0) {
            const first = sections[0]
            focusChip(first.kind + ":" + first.options[Math.max(0, first.selected)].id)
        } else {
            focusChip("sleep:0")
        }
    }

    function choose(kind, id) {
        if (kind === 0) {
            sheet.close()
            sheet.controller.tracks.chooseSheetOption(kind, id)
            return
        }
        sheet.controller.tracks.chooseSheetOption(kind, id)
        sheet.reread()
    }

    Connections {
        target: sheet.controller.tracks
        function onTracksChanged() { if (sheet.visible) sheet.reread() }
    }

    onAboutToShow: {
        sheet.focusedKey = ""
        sheet.reread()
        sheet.controller.overlays.sheetOpened()
    }
    onOpened: sheet.focusFirst()
    onClosed: sheet.controller.overlays.sheetClosed()

    Flickable {
        width: parent.width
        height: Math.min(content.implicitHeight, (sheet.parent ? sheet.parent.height : 800) - 60)
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 24
            width: parent.width - 48
            spacing: 12

            Text {
                text: L10n.tr.text("playerSettings")
                color: "white"
                font.pixelSize: 20
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "noChoiceLine"
                visible: sheet.contents.noChoice === true
                text: L10n.tr.text("playerQuality") + ": " + L10n.tr.text("playerTrackAuto")
                color: "#A0A0AE"
                font.pixelSize: 14
            }
            Repeater {
                model: sheet.contents.sections || []
                delegate: Column {
                    id: section
                    required property var modelData
                    width: content.width
                    spacing: 8
                    objectName: "sheetSection" + modelData.kind
                    Text {
                        text: section.modelData.title
                        color: sheet.accent
                        font.pixelSize: 14
                        font.bold: true
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: section.modelData.options
                            delegate: FilterChip {
                                id: trackChip
                                required property var modelData
                                required property int index
                                readonly property string key: section.modelData.kind + ":" + modelData.id
                                Component.onCompleted: sheet.chips[key] = trackChip
                                onFocusedChanged: if (focused) sheet.focusedKey = key
                                Component.onDestruction: if (sheet.chips[key] === trackChip) delete sheet.chips[key]
                                objectName: "sheetChip"
                                text: modelData.label
                                selected: index === section.modelData.selected
                                onClicked: sheet.choose(section.modelData.kind, modelData.id)
                            }
                        }
                    }
                    // Captions: the caption sheet's entry joins the subtitles here.
                    Loader {
                        active: section.modelData.kind === 3 && sheet.captionsEntry !== null
                        sourceComponent: sheet.captionsEntry
                    }
                }
            }
            Text {
                objectName: "sleepHeader"
                text: L10n.tr.text("playerSleepTimer")
                      + (sheet.contents.sleepMinutes >= 0
                         ? " · " + L10n.tr.format("playerSleepIn", { minutes: sheet.contents.sleepMinutes }) : "")
                color: sheet.accent
                font.pixelSize: 14
                font.bold: true
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: [0, 15, 30, 60, 90]
                    delegate: FilterChip {
                        id: sleepChip
                        required property int modelData
                        Component.onCompleted: sheet.chips["sleep:" + modelData] = sleepChip
                        onFocusedChanged: if (focused) sheet.focusedKey = "sleep:" + modelData
                        objectName: "sleepChip"
                        text: modelData === 0 ? L10n.tr.text("playerTrackOff")
                                              : L10n.tr.format("playerMinutesChip", { minutes: modelData })
                        selected: modelData === 0 && sheet.contents.sleepMinutes < 0
                        onClicked: {
                            const minutes = modelData
                            sheet.close()
                            sheet.controller.tracks.setSleep(minutes)
                        }
                    }
                }
            }
            SheetRow {
                objectName: "watchFromStart"
                visible: sheet.contents.watchFromStart === true
                width: parent.width
                icon: "refresh"
                text: L10n.tr.text("playerWatchFromStart")
                onClicked: {
                    sheet.close()
                    sheet.controller.tracks.watchFromStart()
                }
            }
            SheetRow {
                objectName: "matchGuide"
                width: parent.width
                icon: "nav_guide"
                text: L10n.tr.text("playerMatchGuide")
                onClicked: {
                    if (sheet.reply)
                        sheet.reply.finish("guideMatch")
                    sheet.close()
                }
            }
            Item { width: 1; height: 8 }
        }
    }
}

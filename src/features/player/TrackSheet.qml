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
    // Opens the guide match of the current channel.
    signal guideMatchRequested()
    // Captions: the caption sheet's own entry goes under the subtitles.
    property Component captionsEntry: null

    property var contents: controller.sheet()
    readonly property color accent: "#1FC7A8"

    objectName: "trackSheet"
    maxWidth: 720

    function reread() { sheet.contents = sheet.controller.sheet() }

    function choose(kind, id) {
        if (kind === 0) {
            sheet.close()
            sheet.controller.chooseSheetOption(kind, id)
            return
        }
        sheet.controller.chooseSheetOption(kind, id)
        sheet.reread()
    }

    Connections {
        target: sheet.controller
        function onTracksChanged() { if (sheet.visible) sheet.reread() }
    }

    onAboutToShow: {
        sheet.reread()
        sheet.controller.sheetOpened()
    }
    onClosed: sheet.controller.sheetClosed()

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
                                required property var modelData
                                required property int index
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
                        required property int modelData
                        objectName: "sleepChip"
                        text: modelData === 0 ? L10n.tr.text("playerTrackOff")
                                              : L10n.tr.format("playerMinutesChip", { minutes: modelData })
                        selected: modelData === 0 && sheet.contents.sleepMinutes < 0
                        onClicked: {
                            const minutes = modelData
                            sheet.close()
                            sheet.controller.setSleep(minutes)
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
                    sheet.controller.watchFromStart()
                }
            }
            SheetRow {
                objectName: "matchGuide"
                width: parent.width
                icon: "nav_guide"
                text: L10n.tr.text("playerMatchGuide")
                onClicked: {
                    sheet.close()
                    sheet.guideMatchRequested()
                }
            }
            Item { width: 1; height: 8 }
        }
    }
}

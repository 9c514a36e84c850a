pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// The caption settings: captions on or off for the channel on screen, the
// caption language, the recognition quality and the removal of the model
// files. Switching closes the sheet at once; the start or stop goes on.
BottomSheet {
    id: sheet
    objectName: "captionSheet"

    // Another controller (pictures and tests); the program's by default.
    property CaptionsScreenController captions: CaptionsScreenController {}
    accessibleName: L10n.tr.text("captionsTitle")

    Connections {
        target: sheet.captions
        function onFilesDeleted() { if (sheet.visible) sheet.close() }
    }

    onOpened: captionSwitch.forceActiveFocus()

    Flickable {
        id: scroller
        width: parent.width
        height: Math.min(list.implicitHeight, sheet.parent ? sheet.parent.height * 0.85 : list.implicitHeight)
        contentHeight: list.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: list
            x: 16
            width: scroller.width - 32
            topPadding: 8
            bottomPadding: 16
            spacing: 12

            Row {
                width: parent.width
                spacing: 12
                SvgIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "closed_caption"
                    color: Theme.onSurface
                    size: 24
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24 - captionSwitch.width - 24
                    Text {
                        width: parent.width
                        text: L10n.tr.text("captionsTitle")
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.bold: true
                        color: Theme.onSurface
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: parent.width
                        text: L10n.tr.text("captionsSubtitle")
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        color: Theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                    }
                }
                Switch {
                    id: captionSwitch
                    objectName: "captionSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: sheet.captions.switchedOn
                    Material.accent: Theme.primary
                    Accessible.name: L10n.tr.text("captionsTitle")
                    Accessible.role: Accessible.CheckBox
                    Accessible.checked: checked
                    Accessible.onPressAction: toggle()
                    onToggled: {
                        sheet.captions.setSwitchedOn(checked)
                        checked = Qt.binding(() => sheet.captions.switchedOn)
                        sheet.close()
                    }
                }
            }

            Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }

            Text {
                width: parent.width
                text: L10n.tr.text("captionsLanguageHeading")
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.onSurfaceVariant
            }
            Flow {
                id: languageChips
                width: parent.width
                spacing: 8
                Repeater {
                    model: sheet.captions.languages()
                    FilterChip {
                        required property string modelData
                        objectName: "languageChip_" + modelData
                        text: sheet.captions.languageName(modelData)
                        selected: sheet.captions.language === modelData
                        onClicked: sheet.captions.chooseLanguage(modelData)
                    }
                }
            }
            Text {
                width: parent.width
                text: L10n.tr.text("captionsComputerNote")
                font.family: Theme.fontFamily
                font.pixelSize: 12
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }

            Text {
                width: parent.width
                text: L10n.tr.text("captionsQualityHeading")
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.onSurfaceVariant
            }
            Flow {
                width: parent.width
                spacing: 8
                FilterChip {
                    id: fastChip
                    objectName: "modelChip_tiny"
                    text: L10n.tr.text("captionsFast")
                    selected: sheet.captions.model === "tiny"
                    onClicked: sheet.captions.chooseModel("tiny")
                }
                FilterChip {
                    objectName: "modelChip_base"
                    text: L10n.tr.text("captionsAccurate")
                    selected: sheet.captions.model === "base"
                    onClicked: sheet.captions.chooseModel("base")
                }
            }
            Text {
                width: parent.width
                text: L10n.tr.text("captionsExplanation")
                font.family: Theme.fontFamily
                font.pixelSize: 12
                lineHeight: 1.4
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }

            TvFocusable {
                id: deleteButton
                objectName: "deleteCaptionFiles"
                anchors.left: parent.left
                accessibleName: L10n.tr.text("captionsDelete")
                implicitWidth: deleteRow.implicitWidth + 24
                implicitHeight: 40
                radius: 20
                tapAction: () => sheet.captions.deleteFiles()
                Row {
                    id: deleteRow
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    SvgIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "delete"
                        color: Theme.primary
                        size: 20
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.tr.text("captionsDelete")
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: Theme.primary
                    }
                }
            }
        }
    }
}

import QtQuick
import Solvane

// The current and the next programme over the bottom of the picture.
Column {
    id: panel

    required property playingChannel channel
    readonly property color accent: "#1FC7A8"

    objectName: "nowNextPanel"
    spacing: 6
    Accessible.role: Accessible.Grouping
    Accessible.name: channel.nowTitle

    Row {
        width: panel.width
        spacing: 0
        visible: panel.channel.nowTitle.length > 0
        Text {
            id: nowLabel
            anchors.baseline: nowTitle.baseline
            text: L10n.tr.text("playerNow") + "  "
            color: panel.accent
            font.pixelSize: 12
            font.bold: true
        }
        Text {
            id: nowRange
            anchors.baseline: nowTitle.baseline
            text: panel.channel.nowRange
            color: "white"
            font.pixelSize: 12
            LayoutMirroring.enabled: false
        }
        Item { width: 8; height: 1 }
        Text {
            id: nowTitle
            width: panel.width - nowLabel.width - nowRange.width - 8
            text: panel.channel.nowTitle
            color: "white"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }
    ProgressLine {
        objectName: "nowProgress"
        width: panel.width
        visible: panel.channel.nowTitle.length > 0 && panel.channel.nowProgress >= 0
        value: panel.channel.nowProgress
    }
    Row {
        width: panel.width
        visible: panel.channel.nextTitle.length > 0
        Text {
            id: nextLabel
            anchors.baseline: nextTitle.baseline
            text: L10n.tr.text("playerNext") + "  "
            color: panel.accent
            font.pixelSize: 12
            font.bold: true
        }
        Text {
            id: nextRange
            anchors.baseline: nextTitle.baseline
            text: panel.channel.nextRange
            color: "white"
            font.pixelSize: 12
            LayoutMirroring.enabled: false
        }
        Item { width: 8; height: 1 }
        Text {
            id: nextTitle
            width: panel.width - nextLabel.width - nextRange.width - 8
            text: panel.channel.nextTitle
            color: "white"
            font.pixelSize: 13
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }
}

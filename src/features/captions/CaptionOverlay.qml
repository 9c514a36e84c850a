import QtQuick
import Solvane

// The caption box at the bottom of the player picture: the progress of a
// caption start, its failure, or the current caption. It takes no pointer
// input, so clicks reach the player below. Fill the picture with it.
Item {
    id: overlay
    objectName: "captionOverlay"

    // Lifts the box above the player's controls while they show.
    property bool controlsVisible: false
    // Another controller (pictures and tests); the program's by default.
    property CaptionsScreenController captions: CaptionsScreenController {}

    readonly property bool isCaption: captions.phase === "running" && captions.text !== ""
    readonly property string shownText: {
        switch (captions.phase) {
        case "downloading":
            return L10n.tr.format("captionsDownloading", { percent: captions.percent })
        case "preparing":
            return L10n.tr.text("captionsPreparing")
        case "running":
            if (captions.text !== "")
                return captions.text
            return captions.noAudio ? L10n.tr.text("captionsNoAudio") : ""
        case "error":
            // The cause in the interface's language; the full text is in the log.
            return L10n.tr.format("captionsFailed", { error: overlay.causeText })
        }
        return ""
    }
    readonly property string causeText: {
        switch (captions.failure) {
        case "connection":
            return L10n.tr.text("captionsCauseConnection")
        case "download":
            return L10n.tr.text("captionsCauseDownload")
        }
        return L10n.tr.text("captionsCauseEngine")
    }
    // The paragraph direction: the caption language's for captions, the
    // interface's for status lines (a mark in front sets it).
    readonly property bool rightToLeft: isCaption ? captions.captionRightToLeft : L10n.rtl

    Rectangle {
        id: box
        objectName: "captionBox"
        visible: overlay.shownText !== ""
        color: Qt.rgba(0, 0, 0, 0.75)
        radius: 8
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: overlay.controlsVisible ? 150 : 36
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 200; easing.type: Easing.Linear } }
        width: Math.min(900, overlay.width - 48, label.implicitWidth + 28)
        height: label.implicitHeight + 16

        Accessible.role: Accessible.StaticText
        Accessible.name: overlay.shownText

        Text {
            id: label
            objectName: "captionText"
            x: 14
            y: 8
            width: box.width - 28
            text: (overlay.rightToLeft ? "\u200F" : "\u200E") + overlay.shownText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 5
            elide: Text.ElideRight
            lineHeight: 1.35
            font.family: Theme.fontFamily
            font.pixelSize: overlay.isCaption ? 20 : 14
            font.weight: overlay.isCaption ? Font.DemiBold : Font.Normal
            color: overlay.isCaption ? "white" : Qt.rgba(1, 1, 1, 0.7)
        }
    }
}

import QtQuick
import Solvane

// The live player page with its captions: their state, the overlay over
// the picture and the caption sheet (given the state as it opens).
PlayerScreen {
    id: player

    readonly property CaptionsScreenController captionState: CaptionsScreenController {}

    captions: captionState
    captionOverlay: CaptionOverlay {
        anchors.fill: parent
        captions: player.captionState
        controlsVisible: player.controlsVisible
    }
    captionSheet: Component { CaptionSheet {} }
}

pragma ComponentBehavior: Bound

import QtQuick
import Solvane

// The live player page with its captions: their state, the overlay over
// the picture and the caption sheet.
PlayerScreen {
    id: player

    readonly property CaptionsScreenController captionState: CaptionsScreenController {}

    captions: captionState
    captionOverlay: Component {
        CaptionOverlay { captions: player.captionState; controlsVisible: player.controlsVisible }
    }
    captionSheet: Component { CaptionSheet { captions: player.captionState } }
}

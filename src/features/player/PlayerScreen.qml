import QtQuick
import Solvane

// The player page (placeholder until the player is built): the merged
// channels to zap through and the index of the one to play first; shows the
// chosen channel's name and first link.
PlaceholderPage {
    property var channels: []
    property int index: 0

    readonly property var current: channels && index >= 0 && index < channels.length ? channels[index] : null

    objectName: "playerScreen"
    title: current ? current.name + "\n" + current.url : ""
    back: true
    focus: true
    Keys.onEscapePressed: PageStack.pop()
    Keys.onBackPressed: PageStack.pop()
}

import QtQuick
import Solvane

// The player page (placeholder until the player is built): the merged
// channels to zap through and the index of the one to play first.
PlaceholderPage {
    property var channels: []
    property int index: 0

    focus: true
    Keys.onEscapePressed: PageStack.pop()
    Keys.onBackPressed: PageStack.pop()
}

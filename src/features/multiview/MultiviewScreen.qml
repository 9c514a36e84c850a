import QtQuick
import Solvane

// The multiview page (placeholder until multiview is built): two tiles, the
// given channel in the first.
PlaceholderPage {
    property var channel: null

    title: channel ? channel.name : ""
    back: true
    focus: true
    Keys.onEscapePressed: PageStack.pop()
    Keys.onBackPressed: PageStack.pop()
}

import QtQuick
import Solvane

// The channel check page (placeholder until stream health is built).
PlaceholderPage {
    title: L10n.tr.text("channelsCheck")
    back: true
    focus: true
    Keys.onEscapePressed: PageStack.pop()
    Keys.onBackPressed: PageStack.pop()
}

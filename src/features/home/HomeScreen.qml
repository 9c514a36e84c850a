import QtQuick
import Solvane

// The home tab (placeholder until the home screen is built).
PlaceholderPage {
    // "See all" on a group row: the group's category key.
    signal seeAll(string groupKey)

    title: L10n.tr.text("navHome")
}

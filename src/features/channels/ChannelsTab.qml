import QtQuick
import Solvane

// The channels tab (placeholder until the channels screen is built).
PlaceholderPage {
    // The button that leads to the sources tab.
    signal goToSources()

    title: L10n.language, L10n.text("navChannels")
}

import QtQuick
import Solvane

// The settings tab (placeholder until the settings screen is built).
PlaceholderPage {
    title: L10n.tr.text("navSettings")
}

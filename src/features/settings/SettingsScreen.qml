import QtQuick
import Solvane

// The settings tab (placeholder until the settings screen is built).
PlaceholderPage {
    title: L10n.language, L10n.text("navSettings")
}

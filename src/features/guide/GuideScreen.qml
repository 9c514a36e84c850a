import QtQuick
import Solvane

// The guide tab (placeholder until the guide is built).
PlaceholderPage {
    title: L10n.language, L10n.text("navGuide")
}

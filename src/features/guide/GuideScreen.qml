import QtQuick
import Solvane

// The guide tab (placeholder until the guide is built).
PlaceholderPage {
    title: L10n.tr.text("navGuide")
}

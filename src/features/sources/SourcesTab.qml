import QtQuick
import Solvane

// The sources tab (placeholder until the sources screen is built).
PlaceholderPage {
    title: L10n.language, L10n.text("navSources")
}

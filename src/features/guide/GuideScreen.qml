import QtQuick
import Solvane

// The guide tab (placeholder until the guide is built).
PlaceholderPage {
    title: ShellLanguage.code, ShellLanguage.text("navGuide")
}

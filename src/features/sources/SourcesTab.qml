import QtQuick
import Solvane

// The sources tab (placeholder until the sources screen is built).
PlaceholderPage {
    title: ShellLanguage.code, ShellLanguage.text("navSources")
}

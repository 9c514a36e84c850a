import QtQuick
import Solvane

// Shown instead of the application when a QML module it needs is not
// installed. Imports only QtQuick and our own module, so that it shows whatever
// else is missing; `missingModules` is set by the program before it is loaded.
Rectangle {
    id: page
    required property var missingModules

    objectName: "modulesMissingPage"
    color: "#101014"
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 12

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.tr.text("startModulesMissing")
            color: "#E4E1E9"
            font.pixelSize: 22
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Text {
            objectName: "missingModuleNames"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            // Module names read left to right in every language.
            textFormat: Text.PlainText
            text: page.missingModules.join("\n")
            color: "#C7C5D0"
            font.pixelSize: 16
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// Shown instead of the application when its database cannot be opened. The
// texts come in the interface language from the program, which also sets
// `canMoveAside` and handles `moveAsideRequested`.
Rectangle {
    id: page

    required property string title
    required property string message
    required property string hint
    required property string buttonText
    required property bool canMoveAside
    required property bool rightToLeft
    // Why the last move failed; empty until one did.
    property string moveFailure: ""

    signal moveAsideRequested()

    objectName: "databaseFailurePage"
    color: Theme.pageBackground
    LayoutMirroring.enabled: rightToLeft
    LayoutMirroring.childrenInherit: true
    Material.theme: Material.Dark
    Material.accent: Theme.primary

    Component.onCompleted: {
        if (moveButton.visible)
            moveButton.forceActiveFocus()
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 640)
        spacing: 16

        Text {
            objectName: "databaseFailureTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.title
            color: Theme.onSurface
            font.pixelSize: 26
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "databaseFailureMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: page.message
            color: Theme.onSurface
            font.pixelSize: 18
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Text {
            width: parent.width
            visible: page.canMoveAside
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.hint
            color: Theme.onSurfaceVariant
            font.pixelSize: 16
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "databaseMoveFailure"
            width: parent.width
            visible: page.moveFailure !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: page.moveFailure
            color: Theme.error
            font.pixelSize: 16
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        AccentButton {
            id: moveButton
            objectName: "databaseMoveAsideButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.canMoveAside
            focus: true
            text: page.buttonText
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: page.moveAsideRequested()
        }
    }
}

import QtQuick
import QtQuick.Controls
import Solvane

// The PIN entry: digits only, at most four, obscured, centred, large and
// laid out left to right in every language.
Column {
    id: pinField

    property string label
    // What readers call the field when it has no visible label.
    property string accessibleName: label
    property string errorText
    property alias text: input.text
    signal submitted()

    spacing: 4
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    function clear() { input.text = "" }
    function focusInput() { input.forceActiveFocus() }

    Label {
        visible: pinField.label.length > 0
        width: parent.width
        text: pinField.label
        color: Theme.onSurfaceVariant
        font: Theme.labelSmallFont
        horizontalAlignment: L10n.rtl ? Text.AlignRight : Text.AlignLeft
    }
    AppTextField {
        id: input
        objectName: "pinInput"
        width: parent.width
        focus: true
        echoMode: TextInput.Password
        passwordCharacter: "\u2022"
        inputMethodHints: Qt.ImhDigitsOnly
        horizontalAlignment: TextInput.AlignHCenter
        font.pixelSize: 24
        font.letterSpacing: 12
        maximumLength: 4
        // Qt hides the name of a password field; readers get it from here.
        property string accessibleLabel: pinField.accessibleName
        Accessible.description: pinField.errorText
        Accessible.passwordEdit: true
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
        Component.onCompleted: forceActiveFocus()
        onTextEdited: {
            const filtered = ParentalLock.pinText(text)
            if (filtered !== text) text = filtered
        }
        Keys.onReturnPressed: pinField.submitted()
        Keys.onEnterPressed: pinField.submitted()
    }
    Text {
        objectName: "pinError"
        visible: pinField.errorText.length > 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        width: parent.width
        text: pinField.errorText
        color: Theme.error
        font: Theme.labelSmallFont
        horizontalAlignment: L10n.rtl ? Text.AlignRight : Text.AlignLeft
    }
}

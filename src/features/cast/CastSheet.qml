import QtQuick
import QtQuick.Controls
import Solvane

// Casting is not available on computers: the advice to use a cable.
AppDialog {
    property var channel: null

    title: L10n.tr.text("castTitle")
    standardButtons: Dialog.NoButton

    Label {
        width: parent.width
        wrapMode: Text.Wrap
        text: L10n.tr.text("castNotAvailable")
    }

    footer: DialogButtonBox {
        Button {
            flat: true
            text: L10n.tr.text("castOk")
            // The role enum is read through Dialog: the type information of
            // DialogButtonBox in Qt 6.4 lacks it (the value is the same).
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
    }
}

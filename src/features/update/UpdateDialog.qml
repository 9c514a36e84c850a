import QtQuick
import QtQuick.Controls
import Solvane

// The update dialog (placeholder until self-update is built): cannot be
// dismissed by a tap outside it.
AppDialog {
    property var info: ({})

    title: info.versionName !== undefined ? String(info.versionName) : ""
    closePolicy: Popup.CloseOnEscape
    standardButtons: Dialog.Close
}

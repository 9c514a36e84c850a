import QtQuick
import QtQuick.Controls
import Solvane

// The manual guide match of a channel (placeholder until the guide is built).
AppDialog {
    id: dialog
    property var channel: null

    title: L10n.tr.text("actionMatchGuide")
    standardButtons: Dialog.Cancel

    Label { text: dialog.channel ? dialog.channel.name : "" }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// A centred column: icon, title, subtitle and an action, each when given.
Column {
    id: message
    property string icon
    property string title
    property string subtitle
    property string actionText
    property bool busy: false
    // The action's button, a stop of the arrow keys while it is shown.
    readonly property Item actionItem: actionButton
    signal action()

    spacing: 12
    width: Math.min(420, parent ? parent.width - 48 : 420)

    ChannelIcon {
        visible: message.icon.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        icon: message.icon
        size: 56
        color: Theme.onSurfaceVariant
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: message.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 20
        font.weight: 600
    }
    Text {
        visible: message.subtitle.length > 0
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: message.subtitle
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: Theme.onSurfaceVariant
        font: Theme.bodyFont
    }
    BusyIndicator {
        visible: message.busy
        running: visible
        anchors.horizontalCenter: parent.horizontalCenter
    }
    AccentButton {
        id: actionButton
        objectName: "messageAction"
        visible: message.actionText.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        text: message.actionText
        icon.source: Icons.url("playlist_add", "white")
        onClicked: message.action()
        Component.onCompleted: SpatialNavigation.add(actionButton)
        Component.onDestruction: SpatialNavigation.remove(actionButton)
    }
}

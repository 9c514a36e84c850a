import QtQuick
import QtQuick.Layouts
import Solvane

// A row of a settings card that only informs: an icon, a title and an
// explanation; not a stop of the arrow keys.
Item {
    id: note

    property string title
    property string subtitle
    property string icon
    property color iconColor: Theme.onSurfaceVariant

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(56, content.implicitHeight + 24)
    Accessible.role: Accessible.StaticText
    Accessible.name: note.title
    Accessible.description: note.subtitle

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 16

        SvgIcon {
            visible: note.icon.length > 0
            name: note.icon
            color: note.iconColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: note.title
                font: Theme.bodyFont
                color: Theme.onSurface
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                Layout.fillWidth: true
                visible: text.length > 0
                text: note.subtitle
                font: Theme.bodySmallFont
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }
    }
}

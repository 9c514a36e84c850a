import QtQuick
import QtQuick.Layouts
import Solvane

// One row of a settings card: an optional icon, a title, an optional
// explanation and whatever the row shows at its end (a switch, a value, an
// arrow). Reachable with the arrow keys; Enter or a click runs `tapAction`.
TvFocusable {
    id: tile

    property string title
    property string subtitle
    property color subtitleColor: Theme.onSurfaceVariant
    property string icon
    property color iconColor: Theme.onSurfaceVariant
    property bool dense: false
    // Addresses and other Latin texts that never mirror.
    property bool leftToRight: false
    default property alias trailing: trailingRow.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(tile.dense ? 48 : 56, content.implicitHeight + (tile.dense ? 12 : 24))
    accessibleName: tile.title
    accessibleDescription: tile.subtitle
    opacity: enabled ? 1 : 0.38

    Item {
        anchors.fill: parent

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 12
            spacing: 16

            SvgIcon {
                visible: tile.icon.length > 0
                name: tile.icon
                color: tile.iconColor
                Layout.alignment: Qt.AlignVCenter
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2

                // The widths come from the row, never from the texts, so
                // wrapping cannot feed back into the row's layout.
                Text {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    text: tile.title
                    visible: text.length > 0
                    font: Theme.bodyFont
                    color: Theme.onSurface
                    wrapMode: tile.leftToRight ? Text.NoWrap : Text.Wrap
                    elide: tile.leftToRight ? Text.ElideRight : Text.ElideNone
                    // Left-to-right texts keep their reading order and sit at
                    // the start of the row in either direction.
                    horizontalAlignment: tile.leftToRight && L10n.rtl ? Text.AlignRight : Text.AlignLeft
                    LayoutMirroring.enabled: tile.leftToRight ? false : L10n.rtl
                }
                Text {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    text: tile.subtitle
                    visible: text.length > 0
                    font: Theme.bodySmallFont
                    color: tile.subtitleColor
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
            }

            Row {
                id: trailingRow
                Layout.alignment: Qt.AlignVCenter
                spacing: 8
            }
        }
    }
}

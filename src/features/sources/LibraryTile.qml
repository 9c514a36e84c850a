import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Solvane

// One list of the built-in library: the section heading above the first
// tile of a section, then a switch row inside the section's card.
Column {
    id: tile

    required property var controller
    required property var sourceId
    required property string title
    required property string status
    required property bool statusError
    required property bool enabled
    required property bool refreshing
    required property string sectionTitle
    required property bool firstInSection
    required property bool lastInSection

    spacing: 0

    Text {

        horizontalAlignment: Text.AlignLeft
        visible: tile.firstInSection
        width: parent.width
        topPadding: 16
        bottomPadding: 8
        text: tile.sectionTitle
        font.family: Theme.bodyFont.family
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: Theme.onSurface
    }

    TvFocusable {
        id: focusable
        objectName: "libraryTile"
        width: parent.width
        height: box.implicitHeight
        radius: 0
        accessibleName: tile.title
        accessibleDescription: tile.status
        accessibleRole: Accessible.CheckBox
        accessibleChecked: tile.enabled
        tapAction: () => { if (!tile.refreshing) tile.controller.toggleLibrary(tile.sourceId, !tile.enabled) }

        Rectangle {
            id: box
            anchors.fill: parent
            implicitHeight: row.implicitHeight + 20
            color: Theme.cardColor
            // Rounded only at the outer corners of the section's card.
            radius: tile.firstInSection || tile.lastInSection ? Theme.cardRadius : 0
            Rectangle {
                visible: box.radius > 0 && !(tile.firstInSection && tile.lastInSection)
                anchors.left: parent.left
                anchors.right: parent.right
                height: Theme.cardRadius
                y: tile.firstInSection ? parent.height - height : 0
                color: parent.color
            }

            ProgressBar {
                objectName: "tileProgress"
                visible: tile.refreshing
                indeterminate: true
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 2
                Material.accent: Theme.primary
            }

            RowLayout {
                id: row
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                spacing: 12

                // A plain column whose width the row sets: the texts wrap at
                // that width and give the row its height, which never feeds
                // back into the widths.
                Column {
                    id: texts
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    Layout.preferredHeight: implicitHeight
                    spacing: 2
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        width: texts.width
                        text: tile.title
                        font: Theme.bodyFont
                        color: Theme.onSurface
                        elide: Text.ElideRight
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        objectName: "tileStatus"
                        width: texts.width
                        text: tile.status
                        font.family: Theme.bodyFont.family
                        font.pixelSize: 13
                        color: tile.statusError ? Theme.error : Theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                    }
                }

                Switch {
                    objectName: "tileSwitch"
                    checked: tile.enabled
                    enabled: !tile.refreshing
                    focusPolicy: Qt.NoFocus
                    // The tile itself is the check box readers see.
                    Accessible.ignored: true
                    Material.accent: Theme.primary
                    onToggled: {
                        tile.controller.toggleLibrary(tile.sourceId, checked)
                        checked = Qt.binding(() => tile.enabled)
                    }
                }
            }

            Rectangle {
                visible: !tile.lastInSection
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 16
                height: 1
                color: Theme.outlineVariant
            }
        }
    }
}

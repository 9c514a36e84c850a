pragma ComponentBehavior: Bound

import QtQuick
import Solvane

// "My apps": the four outside services as tiles that open in the browser,
// and the note below them. The service names read left to right in every
// language.
Column {
    id: apps

    property real cardWidth: 180

    spacing: 8

    Text {
        x: 16
        width: parent.width - 32
        height: 36
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        text: L10n.tr.text("homeMyApps")
        color: Theme.onSurface
        font: Theme.titleMediumFont
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ListView {
        id: tiles
        objectName: "appsLine"
        width: parent.width
        height: apps.cardWidth / 1.6 + 12
        orientation: ListView.Horizontal
        spacing: 10
        clip: true
        leftMargin: 16
        rightMargin: 16
        topMargin: 6
        boundsBehavior: Flickable.StopAtBounds
        model: ExternalApps.apps
        Accessible.role: Accessible.List
        Accessible.name: L10n.tr.text("homeMyApps")

        delegate: TvFocusable {
            id: tile
            required property int index
            required property var modelData
            objectName: "appTile"
            width: apps.cardWidth
            height: apps.cardWidth / 1.6
            radius: 10
            accessibleName: tile.modelData.name
            accessibleRole: Accessible.Link
            tapAction: () => ExternalApps.open(tile.index)

            Item {
                anchors.fill: parent

                // A rounded tile with a diagonal gradient from the top start
                // corner to the bottom end corner.
                Canvas {
                    id: paint
                    anchors.fill: parent
                    readonly property bool rtl: L10n.rtl
                    onRtlChanged: requestPaint()
                    onWidthChanged: requestPaint()
                    onHeightChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        const g = ctx.createLinearGradient(paint.rtl ? width : 0, 0, paint.rtl ? 0 : width, height)
                        g.addColorStop(0, tile.modelData.color)
                        g.addColorStop(1, tile.modelData.darkColor)
                        ctx.fillStyle = g
                        ctx.beginPath()
                        ctx.roundedRect(0, 0, width, height, 10, 10)
                        ctx.fill()
                    }
                }

                Text {
                    anchors.centerIn: parent
                    width: parent.width - 16
                    horizontalAlignment: Text.AlignHCenter
                    text: tile.modelData.name
                    textFormat: Text.PlainText
                    LayoutMirroring.enabled: false
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: apps.cardWidth > 150 ? 20 : 16
                    font.bold: true
                    elide: Text.ElideRight
                }

                SvgIcon {
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    name: "open_in_new"
                    size: 16
                    color: Qt.rgba(1, 1, 1, 0.8)
                }
            }
        }
    }

    Text {
        x: 16
        width: parent.width - 32
        horizontalAlignment: Text.AlignLeft
        text: L10n.tr.text("homeAppsNote")
        color: Theme.onSurfaceVariant
        font: Theme.bodySmallFont
        wrapMode: Text.Wrap
    }
}

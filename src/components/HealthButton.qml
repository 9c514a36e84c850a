import QtQuick
import Solvane

// A button of the channel check screens and the quality filter's empty view,
// reachable with the arrow keys and a remote: "filled" (accent), "tonal" (dim
// accent) or "outlined". A disabled one is dimmed and skipped by the arrow keys.
TvFocusable {
    id: button

    property string text
    property string icon
    property string kind: "filled"
    signal clicked()

    readonly property color labelColor: kind === "filled" ? Theme.onPrimary : Theme.primary

    implicitWidth: row.implicitWidth + 48
    implicitHeight: 44
    radius: 22
    accessibleName: text
    opacity: enabled ? 1 : 0.38
    // The teal frame would vanish on the teal button.
    frameColor: kind === "filled" ? Theme.onSurface : Theme.focusFrame
    tapAction: () => { if (button.enabled) button.clicked() }

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: button.kind === "filled" ? Theme.primary
             : button.kind === "tonal" ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.18)
             : "transparent"
        border.width: button.kind === "outlined" ? 1 : 0
        border.color: Theme.outline

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            SvgIcon {
                visible: button.icon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: button.icon
                size: 20
                color: button.labelColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: Theme.labelFont
                color: button.labelColor
            }
        }
    }
}
